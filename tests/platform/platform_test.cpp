#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "platform/text_util.h"
#include "test_utf8.h"

namespace nesk {
namespace {

TEST(Rounding, HalvesGoToEven) {
  struct Case { double in; int64_t out; };
  for (auto c : {Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{12.5, 12}, Case{13.5, 14},
                 Case{-2.5, -2}, Case{-3.5, -4}, Case{2.4999, 2}, Case{2.5001, 3}}) {
    EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
  }
  EXPECT_EQ(Floor(-1.5), -2);
  EXPECT_EQ(Fix(-1.5), -1);
  EXPECT_EQ(ClampTo<int16_t>(40000), 32767);
}

TEST(Val, LeadingNumber) {
  struct Case { const char* in; double out; };
  for (auto c : {Case{"25abc", 25}, Case{"  -1.5x", -1.5}, Case{"abc", 0}, Case{"", 0},
                 Case{".5", 0.5}, Case{"1e3", 1000}, Case{"1e", 1}, Case{"+7", 7}}) {
    EXPECT_DOUBLE_EQ(Val(c.in), c.out) << c.in;
  }
  // Correctly rounded to the nearest double; beyond the range of a double 0,
  // below it what is left of it.
  struct Exact { const char* in; double out; };
  for (auto c : {Exact{"0.1", 0.1}, Exact{"123456789012345678901234567890", 123456789012345678901234567890.0},
                 Exact{"-0.30000000000000004", -0.30000000000000004}, Exact{"1e999", 0}, Exact{"-1e999", 0},
                 Exact{"4.9e-324", 4.9e-324}, Exact{"1e-400", 0}, Exact{"+2.5e+2x", 250}}) {
    EXPECT_EQ(Val(c.in), c.out) << c.in;
  }
  double v;
  EXPECT_TRUE(ParseDecimal(" 12.5 ", v));
  EXPECT_EQ(v, 12.5);
  EXPECT_FALSE(ParseDecimal("12x", v));
  EXPECT_FALSE(ParseDecimal("", v));
}

TEST(Format, Patterns) {
  struct Case { double in; const char* pat; const char* out; };
  for (auto c : {Case{120, "0.00", "120.00"}, Case{1.005, "0.0###", "1.005"},
                 Case{1.23456, "0.0###", "1.2346"}, Case{2, "0.0###", "2.0"},
                 Case{2, "0.000###", "2.000"}, Case{1.5, "0.00#", "1.50"},
                 Case{0.1234, "0.00#", "0.123"}, Case{3.25, "0.0", "3.3"},
                 Case{2, "0.###", "2"}, Case{5, "00", "05"},
                 Case{25, "+.0##;-.0##", "+25.0"}, Case{-0.5, "+.0##;-.0##", "-.5"},
                 Case{0, "+.0##;-.0##", "+.0"}, Case{-0.0001, "+.0##;-.0##", "+.0"},
                 Case{-1.25, "0.0###", "-1.25"}}) {
    EXPECT_EQ(FormatNumber(c.in, c.pat), c.out) << c.in << " " << c.pat;
  }
}

TEST(Format, ShortestFloatText) {
  struct Case { float in; const char* out; };
  for (auto c : {Case{120.f, "120"}, Case{12.5f, "12.5"}, Case{0.1f, "0.1"}, Case{-0.25f, "-0.25"},
                 Case{0.f, "0"}, Case{-0.f, "0"}, Case{1.0f / 3, "0.3333333"},
                 Case{1234567.f, "1234567"}, Case{-25.5f, "-25.5"}}) {
    EXPECT_EQ(FloatText(c.in), c.out) << c.in;
  }
}

TEST(LooseSearch, IgnoresCaseWidthAndKanaType) {
  struct Case {
    const char* text;
    const char* needle;
    bool found;
  } cases[] = {
      {"あ,い,う", "イ", true},  {"ｱｲｳ", "い", true},  {"ABC", "b", true},     {"ＡＢＣ", "bc", true},
      {"ｶﾞｷﾞ", "が", true},    {"ﾊﾟﾋﾟ", "ぴ", true}, {"ｳﾞ", "ゔ", true},     {"か", "が", false},
      {"あいう", "え", false},  {"x", "", true},     {"\xff\xfe", "\xfe", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ContainsLoosely(c.text, c.needle), c.found) << c.text << " / " << c.needle;
}

TEST(TextCodec, Cp932RoundTrip) {
  const std::string utf8 = "\xE3\x81\x82\xE3\x81\x84 voice \xE6\xBC\xA2";  // あい voice 漢
  bool ok = false;
  std::string sjis = Utf8ToCp932(utf8, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(sjis, std::string("\x82\xA0\x82\xA2 voice \x8A\xBF"));
  EXPECT_EQ(Cp932ToUtf8(sjis, &ok), utf8);
  EXPECT_TRUE(ok);
  // A byte that does not decode is kept.
  std::string bad("a\x82", 2);
  EXPECT_EQ(Cp932ToUtf8(bad, &ok), bad);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Utf8Length(utf8), 10u);
  EXPECT_EQ(Utf8Left(utf8, 2), "\xE3\x81\x82\xE3\x81\x84");
  EXPECT_EQ(Utf8Mid(utf8, 2, 3), " vo");
}

TEST(TextCodec, EveryCp932CharacterClassDecodes) {
  struct Case {
    const char* what;
    std::string cp932;
    std::string utf8;  // for invalid input: the bytes as they came
    bool ok;
  };
  const Case cases[] = {
      {"ASCII", "sub\\a.wav", "sub\\a.wav", true},
      {"half-width katakana", "\xB1\xDE\xC3\xB0", "ｱﾞﾃｰ", true},
      {"hiragana and katakana", "\x82\xA0\x83\x41\x83\x94", "あアヴ", true},
      {"full-width letters and digits", "\x82\x60\x82\x81\x82\x4F", "Ａａ０", true},
      {"symbols", "\x81\x5F\x81\x60\x81\x61\x81\x7C\x81\xCA", "＼～∥－￢", true},
      {"JIS level 1 kanji", "\x90\xBA\x8A\xBF", "声漢", true},
      {"JIS level 2 kanji", "\x9F\x40\xE7\x54\xEA\xA4", "檗躓熙", true},
      {"NEC special characters", "\x87\x40\x87\x5C", "①Ⅸ", true},
      {"NEC-selected IBM extensions", "\xED\x40\xEE\xEC", "纊黑", true},
      {"IBM extensions", "\xFA\x40\xFB\x40\xFC\x4B", "ⅰ涖黑", true},
      {"lead byte at the end", "a\x90", "a\x90", false},
      {"lead byte with a bad trail", "\x90 a", "\x90 a", false},
      {"unassigned double-byte code", "\x85\x40", "\x85\x40", false},
      {"bytes that never lead", "\x80\xA0\xFD", "\x80\xA0\xFD", false},
      {"valid text around a bad byte", "\x90\xBA\xFF\x82\xA0", "声\xFFあ", false},
  };
  for (const Case& c : cases) {
    bool ok = !c.ok;
    EXPECT_EQ(Cp932ToUtf8(c.cp932, &ok), c.utf8) << c.what;
    EXPECT_EQ(ok, c.ok) << c.what;
    // What a program receives decodes the same way; bytes that are neither
    // UTF-8 nor CP932 come back whole.
    EXPECT_EQ(FromProcessText(c.cp932), c.ok ? c.utf8 : c.cp932) << c.what;
    // Written back, even the bytes that did not decode are the same bytes;
    // the NEC-selected rows share their characters with the IBM rows, which
    // the encoder writes (as the ANSI code page does).
    const std::string back = Utf8ToCp932(Cp932ToUtf8(c.cp932));
    if (std::string_view(c.what) == "NEC-selected IBM extensions") {
      EXPECT_EQ(back, "\xFA\x5C\xFC\x4B");
    } else {
      EXPECT_EQ(back, c.cp932) << c.what;
    }
  }
}

TEST(TextCodec, CharactersCp932CannotHoldBecomeAQuestionMarkEach) {
  // Only the character is replaced: what follows it stays (an oto.ini line
  // keeps its "=" and its commas).
  bool ok = true;
  EXPECT_EQ(Utf8ToCp932("한=a,🎵,\xF5=", &ok), "?=a,?,\xF5=");
  EXPECT_FALSE(ok);
}

using test::Utf8Of;

TEST(TextCodec, CharactersCp932KeepsOnlyAsOthersAreNotHeld) {
  // The converter's mapping turns these into other characters (or drops
  // them): written, they would read back changed.
  struct Case {
    char32_t cp;
    std::string lookAlike;  // what CP932 would give back; "" when dropped
  };
  std::vector<Case> cases = {
      {0x00A2, "￠"}, {0x00A3, "￡"}, {0x00A5, "\\"}, {0x00AC, "￢"}, {0x2014, "―"},
      {0x2016, "∥"}, {0x203E, "~"},  {0x2212, "－"}, {0x301C, "～"},
  };
  for (char32_t tag = 0xE0000; tag <= 0xE007F; ++tag) cases.push_back({tag, ""});
  for (const Case& c : cases) {
    const std::string ch = Utf8Of(c.cp);
    SCOPED_TRACE(static_cast<uint32_t>(c.cp));
    bool ok = true;
    EXPECT_EQ(Utf8ToCp932("a" + ch + "b", &ok), "a?b");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(Cp932Keeps(ch));
    EXPECT_EQ(CharactersOutsideCp932(ch), ch);
    EXPECT_EQ(Cp932LookAlike(ch), c.lookAlike);
    // The look-alike itself is a character CP932 holds.
    if (!c.lookAlike.empty()) {
      EXPECT_TRUE(Cp932Keeps(c.lookAlike));
    }
  }
  EXPECT_EQ(Cp932LookAlike("あ"), "");
  EXPECT_EQ(Cp932LookAlike("한"), "");
  // Through the whole of Unicode: whatever converts reads back unchanged.
  size_t held = 0;
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string ch = Utf8Of(cp);
    bool converted = false;
    const std::string bytes = Utf8ToCp932(ch, &converted);
    if (!converted) continue;
    ++held;
    EXPECT_EQ(Cp932ToUtf8(bytes), ch) << static_cast<uint32_t>(cp);
  }
  EXPECT_GT(held, 9000u);  // the sweep reached the characters CP932 does hold
}

TEST(TextCodec, UndecodableBytesThatLookLikeUtf8GoBackByteForByte) {
  // Bytes CP932 does not define, kept as they came, that would read as a
  // UTF-8 character (EB A0 80 is U+B800).
  const std::string cases[] = {
      "\xEB\xA0\x80",
      "a\xEB\xA0\x80z",
      "\xEC\x80\xA0\x82\xA0",       // then あ
      "\xEB\xA0\x80\xEB\xA0\x80",   // twice
      "\xEB\xA0",                   // a part only: not UTF-8 anyway
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    bool ok = true;
    const std::string text = Cp932ToUtf8(bytes, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(IsValidUtf8(text));  // never taken for a character
    EXPECT_EQ(Utf8ToCp932(text), bytes);
    EXPECT_TRUE(Cp932Keeps(text));
  }
  // Sent to another program, they are the bytes again.
  EXPECT_EQ(ToProcessText(Cp932ToUtf8("a\xEB\xA0\x80z")), "a\xEB\xA0\x80z");
  // Any mix of such bytes with characters and with the bytes of the escaped
  // form itself: what is read is written back so that it reads the same.
  const unsigned char pool[] = {0xEB, 0xEC, 0xA0, 0x80, 0x81, 0x82, 0xE3, 0xED, 0xB2, 0xB3, 0xF0, 0xFD, 'a', 0x5C};
  std::mt19937 rng(46);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    for (size_t n = rng() % 9; n > 0; --n) bytes += static_cast<char>(pool[rng() % sizeof pool]);
    const std::string text = Cp932ToUtf8(bytes);
    ASSERT_EQ(Cp932ToUtf8(Utf8ToCp932(text)), text) << testing::PrintToString(bytes);
  }
}

TEST(TextCodec, AStrayLeadByteBeforeACharacterHeldTwiceReadsBackAsRead) {
  // EE EE is no character, so EE is kept and EE 80 reads as U+856B, which
  // CP932 also holds as FB 9C; written as EE FB 9C it would read as another
  // text at every save.
  const std::string cases[] = {"\xEE\xEE\x80", "a\xEE\xEE\x80z", "\xEE\xEE\x80\xEE\xEE\x80", "\x80\xEE\xEE\x80"};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const std::string text = Cp932ToUtf8(bytes);
    const std::string once = Utf8ToCp932(text);
    EXPECT_EQ(once, bytes);
    EXPECT_EQ(Utf8ToCp932(Cp932ToUtf8(once)), bytes);
  }
  // Every form of every character held twice, after lead bytes it does not
  // pair with: what is read is written back so that it reads the same.
  const unsigned char leads[] = {0x81, 0x9F, 0xE0, 0xED, 0xEE, 0xEF, 0xFA, 0xFC};
  int tried = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      bool ok = true;
      const std::string ch = Cp932ToUtf8(code, &ok);
      if (!ok || Utf8ToCp932(ch) == code) continue;  // not a second form
      for (unsigned char stray : leads) {
        const std::string bytes = std::string(1, static_cast<char>(stray)) + code;
        const std::string text = Cp932ToUtf8(bytes);
        if (text.size() < ch.size() || text.substr(text.size() - ch.size()) != ch) continue;  // it paired
        ++tried;
        ASSERT_EQ(Cp932ToUtf8(Utf8ToCp932(text)), text) << testing::PrintToString(bytes);
      }
    }
  }
  EXPECT_GT(tried, 0);
  // A kept byte in its escaped form followed by such a character (a text
  // put together in memory): the byte goes back as itself and the character
  // in the form that does not pair with it (EE FA is a character, EE EE is
  // none), so the text reads back as the byte and the character.
  struct Escaped {
    std::string text, bytes;
  };
  const std::string escapedEE = "\xED\xB3\xAE";
  const Escaped escaped[] = {
      {escapedEE + "ⅰ", "\xEE\xEE\xEF"},          // ⅰ: FA 40 or EE EF
      {"a" + escapedEE + "ⅹz", "a\xEE\xEE\xF8z"},  // ⅹ: FA 49 or EE F8
  };
  for (const Escaped& e : escaped) {
    SCOPED_TRACE(testing::PrintToString(e.text));
    EXPECT_EQ(Utf8ToCp932(e.text), e.bytes);
    EXPECT_EQ(Cp932ToUtf8(e.bytes), WithKeptBytes(e.text));
  }
}

TEST(TextCodec, AKeptByteIsOneCharacterWhetherEscapedOrNot) {
  // EB is kept escaped (EB A0 80 would read as U+B800), A0 and 80 as they are.
  const std::string text = Cp932ToUtf8("a\xEB\xA0\x80" "b");
  ASSERT_EQ(text.substr(1, 3), "\xED\xB3\xAB");  // the escaped form of EB
  EXPECT_EQ(Utf8Length(text), 5u);
  // A cut never splits the escaped form.
  EXPECT_EQ(Utf8Left(text, 2), "a\xED\xB3\xAB");
  EXPECT_EQ(Utf8Mid(text, 1, 1), "\xED\xB3\xAB");
  EXPECT_EQ(Utf8Mid(text, 2), "\xA0\x80" "b");
  EXPECT_EQ(WithKeptBytes(Utf8Left(text, 2)), "a\xEB");
}

TEST(TextCodec, KeptBytesNameFilesByTheirBytesAndAreShownAsReplacements) {
  // EB A0 80 would read as U+B800 and is kept escaped; 80 A0 is kept as it is.
  const std::string text = Cp932ToUtf8("a\xEB\xA0\x80" "b\x80\xA0\x82\xA0");
  EXPECT_EQ(WithKeptBytes(text), "a\xEB\xA0\x80" "b\x80\xA0\xE3\x81\x82");
  EXPECT_EQ(NativePath(text + "\\x.wav"), "a\xEB\xA0\x80" "b\x80\xA0\xE3\x81\x82/x.wav");
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(ShownText(text), "a" + r + r + r + "b" + r + r + "\xE3\x81\x82");
  EXPECT_EQ(ShownText("\xE3\x81\x82z"), "\xE3\x81\x82z");
  EXPECT_EQ(ShownText("\xE3\x81"), r + r);  // a cut character
}

TEST(TextCodec, CharactersCp932CannotHold) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"あ声①ｱ~abc", ""},
      {"한🎵", "한🎵"},
      {"あ한い한🎵é", "한🎵é"},  // each once, in order
      {"〜～¥\\", "〜¥"},         // the wave dash and the yen sign do not read back
  };
  for (const auto& [text, outside] : cases) EXPECT_EQ(CharactersOutsideCp932(text), outside) << text;
}

TEST(TextCodec, Utf8Validity) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},           {"abc", true},          {"あ声🎵", true},
      {"\xC0\xAF", false},  // overlong
      {"\xE0\x80\xAF", false},  // overlong
      {"\xED\xA0\x80", false},  // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xE3\x81", false},  // cut short
      {"\x82\xA0", false},  // CP932 あ
      {"\x90\xBA", false},  // CP932 声
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(TextCodec, ProcessTextReadsBackWhatWasSent) {
  struct Case {
    std::string utf8, sent;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"声/あ.wav", "\x90\xBA/\x82\xA0.wav"},
      {"①ｱ", "\x87\x40\xB1"},
      {"한🎵", "한🎵"},       // no place in CP932: sent as UTF-8
      {"声é", "声é"},         // the whole text stays UTF-8
      {"ﾃｰ", "ﾃｰ"},           // CP932 C3 B0 would read back as UTF-8 "ð"
      {"ﾃｰﾏ/a", "\xC3\xB0\xCF/a"},  // not UTF-8 as a whole: CP932 is safe
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToProcessText(c.utf8), c.sent) << c.utf8;
    EXPECT_EQ(FromProcessText(ToProcessText(c.utf8)), c.utf8) << c.utf8;
  }
  // Line by line: each line chooses for itself, the line feeds stay.
  const std::string lines = "@set v=声\r\n@call \"한.bat\"\r\n\r\nend";
  const std::string sent = ToProcessLines(lines);
  EXPECT_EQ(sent, "@set v=\x90\xBA\r\n@call \"한.bat\"\r\n\r\nend");
  EXPECT_EQ(FromProcessLines(sent), lines);
}

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("nesk_platform_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(TempDirTest, Utf16FileHasBomAndRoundTrips) {
  std::string p = (dir_ / "m.txt").string();
  ASSERT_TRUE(WriteUtf16File(p, "a\xE3\x81\x82\r\n"));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(p, bytes));
  EXPECT_EQ(bytes, std::string("\xFF\xFE" "a\0\x42\x30\r\0\n\0", 10));
  std::string back;
  ASSERT_TRUE(ReadUtf16File(p, back));
  EXPECT_EQ(back, "a\xE3\x81\x82\r\n");
}

TEST_F(TempDirTest, AtomicWriteReplacesOrKeepsOld) {
  std::string p = (dir_ / "f.txt").string();
  ASSERT_TRUE(WriteFileAtomic(p, "one"));
  ASSERT_TRUE(WriteFileAtomic(p, "two"));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(p, bytes));
  EXPECT_EQ(bytes, "two");
  // A folder that does not exist: failure, nothing written.
  std::string err;
  EXPECT_FALSE(WriteFileAtomic((dir_ / "no" / "f.txt").string(), "x", &err));
  EXPECT_FALSE(err.empty());
  size_t count = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_)) (void)e, ++count;
  EXPECT_EQ(count, 1u);
}

TEST(Paths, BackslashesAndContainment) {
  EXPECT_EQ(NativePath("voice\\sub\\a.wav"), "voice/sub/a.wav");
  EXPECT_EQ(FileNamePart("a\\b/c.wav"), "c.wav");
  EXPECT_EQ(FolderPart("a\\b\\c.wav"), "a\\b");
  struct Case { const char* p; bool ok; };
  for (auto c : {Case{"sub\\a.wav", true}, Case{"a.wav", true}, Case{"..\\a.wav", false},
                 Case{"sub/../../a", false}, Case{"/etc/passwd", false}, Case{"C:\\x", false},
                 Case{"\\x", false}, Case{"", false}, Case{"a..b.wav", true}}) {
    EXPECT_EQ(IsContainedRelativePath(c.p), c.ok) << c.p;
  }
}

}  // namespace
}  // namespace nesk
