/*
 * Checks how messages and form captions are translated through UTF-16 text files in the res
 * folder. LoadMessages fills one table shared by the whole process, from which GetMessageText
 * takes a text and fills in its placeholders. For forms, control names are turned into letter
 * codes by way of big-number arithmetic; the codes name the caption files and their alias lines.
 * Export writes a form's texts to such a file, and the Localize calls read it back and apply it,
 * here to a form made of plain records.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text_codec.h"
#include "services/Localisation.h"
#include "services_test_util.h"

namespace nesk {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// U+FEFF in little-endian order, the mark that stands in front of the UTF-16 files.
const std::string kBom("\xFF\xFE", 2);

std::string U16(const std::string& utf8) { return Utf8ToUtf16le(utf8); }

// Gives each test an empty res folder and clears the shared message table afterwards, so that
// loaded translations do not answer for keys in a later test.
class LocalisationTest : public test::ProgramFolderTest {
 protected:
  void SetUp() override {
    test::ProgramFolderTest::SetUp();
    std::filesystem::create_directory(In("res"));
  }
  void TearDown() override {
    MessageMap().Clear();
    test::ProgramFolderTest::TearDown();
  }
  // Takes the bytes as they are and adds no mark, so a test can place marks, or leave them out,
  // where it likes. The file is loaded at once.
  void WriteMessages(const std::string& utf16_bytes) {
    WriteBytes(In("res/message.txt"), utf16_bytes);
    LoadMessages();
  }
  // Unlike WriteMessages, this adds the mark and converts from UTF-8. NativePath turns the
  // backslash path into one the system can open.
  void WriteCaptionFile(const std::string& form, const std::string& kind, const std::string& utf8) {
    WriteBytes(NativePath(CaptionFilePath(form, kind)), kBom + U16(utf8));
  }
  std::string ReadCaptionFile(const std::string& form, const std::string& kind) {
    const std::string bytes = ReadBytes(NativePath(CaptionFilePath(form, kind)));
    // A missing mark becomes part of the returned text, so the comparison fails and shows the
    // bytes.
    if (bytes.substr(0, 2) != kBom) return "(no byte-order mark) " + bytes;
    return Utf16leToUtf8(bytes.substr(2));
  }
};

// With an empty table the key itself serves as the text. Arguments go in one after the other over
// the text so far: "{1}{2}" with "{2}" and "b" first becomes "{2}{2}", then "bb". An empty
// argument still replaces its placeholder, a missing one leaves it. A written \n becomes a line
// break even when an argument brought it in.
TEST(MessageText, UntranslatedKeysComeBackFilled) {
  MessageMap().Clear();
  struct Case { std::string got, want; };
  const Case cases[] = {
      {GetMessageText("予期せぬエラー：{1}", "42"), "予期せぬエラー：42"},
      {GetMessageText("予期せぬエラー：{1}"), "予期せぬエラー：{1}"},
      {GetMessageText("【フォルダ名】'{1}'\\n【名　　　前】'{2}'\\nここに上書きしますか？\\n", "/v", "桃"),
       "【フォルダ名】'/v'\r\n【名　　　前】'桃'\r\nここに上書きしますか？\r\n"},
      {GetMessageText("{1}-{2}", "", "x"), "-x"},
      {GetMessageText("{1}{2}", "{2}", "b"), "bb"},  // a placeholder brought in by an earlier argument
      {GetMessageText("{2}", "a"), "{2}"},
      {GetMessageText("{1}", "line\\nbreak"), "line\r\nbreak"},
      {GetMessageText("{1}{1}{4}", "a", {}, {}, "d"), "aad"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Key and text are parted at the first tab, trimmed, then freed of one pair of quotes. The first
// of two equal keys wins, and a last line without its line end is not read.
TEST_F(LocalisationTest, MessageFileLines) {
  WriteMessages(kBom + U16("# comment\tX\r\n"
                           "   # also a comment\tX\r\n"
                           "  鍵  \t  \"訳 {1}\"  \r\n"
                           "two quotes\t\"\"\r\n"
                           "no tab here\r\n"
                           "\r\n"
                           "dup\tfirst\r\n"
                           "dup\tsecond\r\n"
                           "tabs\ta\tb\r\n"
                           "\"quoted key\"\tq\r\n"
                           "last\tnot ended"));
  const clsMap& m = MessageMap();
  EXPECT_FALSE(m.ContainsKey("# comment"));
  EXPECT_FALSE(m.ContainsKey("   # also a comment"));
  // Blanks around both parts and the quotes are gone, and the loaded text is filled like any
  // other.
  EXPECT_EQ(GetMessageText("鍵", "1"), "訳 1");
  EXPECT_EQ(m.Value("two quotes"), "\"\"");
  EXPECT_FALSE(m.ContainsKey("no tab here"));
  EXPECT_EQ(m.Value("dup"), "first");
  EXPECT_EQ(m.Value("tabs"), "a\tb");
  EXPECT_EQ(m.Value("quoted key"), "q");
  EXPECT_FALSE(m.ContainsKey("last"));
  // The five are 鍵, two quotes, dup, tabs and quoted key; every other line was dropped.
  EXPECT_EQ(m.Keys().size(), 5u);
}

TEST_F(LocalisationTest, MessageFileUnits) {
  // U+5BFF (寿) and U+FE01 contain the bytes FF and FE; only U+FEFF is dropped,
  // wherever it stands. A lone LF does not end a line.
  std::string units = kBom + U16("寿\t寿司\xEF\xB8\x81") + kBom + U16("!\r\n");
  // One line, since only CR LF ends it: the key is a, and its text keeps both the LF and the
  // second tab.
  units += U16("a\tb\nc\td\r\n");
  WriteMessages(units);
  EXPECT_EQ(MessageMap().Value("寿"), "寿司\xEF\xB8\x81!");
  EXPECT_EQ(MessageMap().Value("a"), "b\nc\td");
  // No byte-order mark at all is fine too; a missing file empties the table.
  WriteMessages(U16("k\tv\r\n"));
  EXPECT_EQ(MessageMap().Value("k"), "v");
  // Loading without a file must not keep the earlier entries, so k disappears as well.
  std::filesystem::remove(In("res/message.txt"));
  LoadMessages();
  EXPECT_EQ(MessageMap().Keys().size(), 0u);
}

// One pair of quotes is taken off, and only if something stands between them. Thus two quotes stay
// as they are, while three leave the middle one.
TEST(Unquote, Table) {
  struct Case { const char* in; const char* out; };
  for (auto c : {Case{"\"abc\"", "abc"}, Case{"\"a\"", "a"}, Case{"\"\"", "\"\""}, Case{"\"", "\""},
                 Case{"\"あ\"", "あ"}, Case{"\"abc", "\"abc"}, Case{"abc\"", "abc\""}, Case{"", ""},
                 Case{"\"\"\"", "\""}}) {
    EXPECT_EQ(Unquote(c.in), c.out) << c.in;
  }
}

// The bytes of a name are read as one large number and written in base 26 with the letters a to z.
// For "a" that is 97 = 3 * 26 + 19, so d and t.
TEST(NameCode, EncodeAndDecode) {
  struct Case { const char* text; const char* code; };
  for (auto c : {Case{"abc", "ogozp"}, Case{"", ""}, Case{"a", "dt"}}) {
    EXPECT_EQ(EncodeName(c.text), c.code) << c.text;
    EXPECT_EQ(DecodeName(c.code), c.text) << c.code;
  }
  // Decoding ignores case and skips hyphens.
  for (const char* code : {"OGOZP", "og-ozp", "-ogozp-", "OgOzP"}) EXPECT_EQ(DecodeName(code), "abc") << code;
  for (const char* name : {"Form1", "frmOptions", "frmVoicesetManager", "設定画面", "mnFile", "lblA_1"}) {
    EXPECT_EQ(DecodeName(EncodeName(name)), name) << name;
  }
  // A character below "A" adds nothing.
  EXPECT_EQ(DecodeName("0005"), "");
}

// Big numbers are lists of base-10000 digits, the lowest first, so {0, 1} is 10000. Adding one to
// {9999, 9999} carries through both digits and appends a third.
TEST(BigNumber, Routines) {
  EXPECT_TRUE(BigIsZero({0, 0}));
  EXPECT_FALSE(BigIsZero({0, 1}));
  EXPECT_EQ(BigAddSmall({9999, 9999}, 1), (BigNumber{0, 0, 1}));
  EXPECT_EQ(BigAddSmall({5}, 0), (BigNumber{5}));
  // An amount below zero is ignored, not subtracted.
  EXPECT_EQ(BigAddSmall({5}, -3), (BigNumber{5}));
  EXPECT_EQ(BigMulSmall({9999, 9999}, 256), (BigNumber{9744, 9999, 255}));  // 99999999 * 256
  // The second argument is the divisor going in and the remainder coming out, so it must be set
  // again before each division.
  int32_t d = 256;
  EXPECT_EQ(BigDivSmall({9744, 9999, 255}, d), (BigNumber{9999, 9999}));
  EXPECT_EQ(d, 0);
  d = 26;
  EXPECT_EQ(BigDivSmall({0, 1}, d), (BigNumber{384}));  // 10000 = 26 * 384 + 16
  EXPECT_EQ(d, 16);
  d = 26;
  // Here the high zeros stay, whereas the division before it dropped its empty top digit and
  // returned {384} alone.
  EXPECT_EQ(BigDivSmall({5, 0, 0}, d), (BigNumber{0, 0, 0}));  // an all-zero quotient keeps its length
  EXPECT_EQ(d, 5);
  // The first character is the lowest byte. Dividing 6513249 by 26 again and again leaves 15, 25,
  // 14, 6 and 14, which read backwards are the letters of "ogozp".
  EXPECT_EQ(BigFromText("abc"), (BigNumber{3249, 651}));  // 0x636261 = 6513249
  EXPECT_EQ(BigToText({3249, 651, 0}), "abc");
  EXPECT_EQ(BigToLetters({0}), "");
  EXPECT_EQ(BigToLetters({26}), "BA");
  // B is 1 and A is 0, so BA is 1 * 26 + 0; the hyphen does not count as a place.
  EXPECT_EQ(BigFromLetters("B-A"), (BigNumber{26}));
}

// A form whose controls are plain records.
class FakeForm : public LocalizableForm {
 public:
  std::string name = "frmTest";
  std::string caption = "テスト画面";
  std::vector<LocalizableControl> controls;

  std::string FormName() const override { return name; }
  std::string FormCaption() const override { return caption; }
  void SetFormCaption(std::string_view c) override { caption = c; }
  std::vector<LocalizableControl> Controls() const override { return controls; }
  // Name and element must both match, since the members of a control array share one name. Texts
  // for unknown controls or items out of range change nothing.
  void SetControlText(const CaptionText& t) override {
    for (LocalizableControl& c : controls) {
      if (c.name != t.control || c.element != t.element) continue;
      switch (t.property) {
        case CaptionProperty::Caption: c.caption = t.text; break;
        case CaptionProperty::ToolTipText: c.toolTip = t.text; break;
        case CaptionProperty::List:
          // List entries count from 0.
          if (t.item >= 0 && t.item < static_cast<int32_t>(c.items.size())) c.items[t.item] = t.text;
          break;
        case CaptionProperty::TabTitle:
        case CaptionProperty::ColumnHeader:
          // Tabs and column headers count from 1, so TabTitle2 sets items[1].
          if (t.item >= 1 && t.item <= static_cast<int32_t>(c.items.size())) c.items[t.item - 1] = t.text;
          break;
        // The form's own caption arrives through SetFormCaption instead.
        case CaptionProperty::FormCaption: break;
      }
    }
  }
  // An element of -1 means a control outside any array. The pointer leads into the controls list
  // and holds only until that list changes; it is null if nothing matches.
  LocalizableControl* Find(const std::string& n, int32_t element = -1) {
    for (auto& c : controls)
      if (c.name == n && c.element == element) return &c;
    return nullptr;
  }
};

// Builds one control record; only members of control arrays need to pass an element.
LocalizableControl Ctl(std::string name, ControlKind kind, std::string caption, std::string tip = {},
                       std::vector<std::string> items = {}, int32_t element = -1) {
  LocalizableControl c;
  c.name = std::move(name);
  c.kind = kind;
  c.caption = std::move(caption);
  c.toolTip = std::move(tip);
  c.items = std::move(items);
  c.element = element;
  return c;
}

// The file name uses at most the first ten letters of the form's code. "abc" has only five, so its
// code appears whole.
TEST_F(LocalisationTest, CaptionFileName) {
  EXPECT_EQ(CaptionFilePath("abc", "menu"), ProgramFolder() + "\\res\\ogozp.menustring.txt");
  const std::string code = EncodeName("frmVoicesetManager");
  ASSERT_GT(code.size(), 10u);
  EXPECT_EQ(CaptionFilePath("frmVoicesetManager", "labelbutton"),
            ProgramFolder() + "\\res\\" + code.substr(0, 10) + ".labelbuttonstring.txt");
}

TEST_F(LocalisationTest, MenuExportSkipsSeparatorsTestsAndDynamicMenus) {
  FakeForm f;
  f.controls = {Ctl("mnFile", ControlKind::MenuItem, "ファイル"),
                Ctl("mnSep", ControlKind::MenuItem, "-"),
                Ctl("mnTry", ControlKind::MenuItem, "テスト用"),
                Ctl("mnHistory", ControlKind::MenuItem, "履歴"),
                Ctl("lblX", ControlKind::Label, "ラベル"),
                Ctl("mnJump", ControlKind::MenuItem, "ジャンプ")};
  ExportMenuStrings(f);
  // The numbers are positions in the full control list, skipped controls included, so mnJump is
  // 0005 and not 0001. It gets an alias line but no caption line.
  const std::string want = "[Alias]\r\n0000=" + EncodeName("mnFile") + "\r\n0005=" + EncodeName("mnJump") +
                           "\r\n[Strings]\r\n0000.Caption=\"ファイル\"\r\n";
  EXPECT_EQ(ReadCaptionFile("frmTest", "menu"), want);

  // The alias leads from 0000 back to mnFile. A menu without a line in the file keeps the caption
  // it has.
  FakeForm g = f;
  WriteCaptionFile("frmTest", "menu",
                   "[Alias]\r\n0000=" + EncodeName("mnFile") + "\r\n[Strings]\r\n0000.Caption=\"&File\"\r\n");
  LocalizeMenus(g);
  EXPECT_EQ(g.Find("mnFile")->caption, "&File");
  EXPECT_EQ(g.Find("mnJump")->caption, "ジャンプ");
}

// Goes the whole way round: export, edit the file as a translator would, apply it to a copy of the
// form. Members of a control array carry their element after the code, such as .2, while the
// form's caption stands without any number.
TEST_F(LocalisationTest, LabelButtonExportAndReadBack) {
  FakeForm f;
  f.controls = {Ctl("lblName", ControlKind::Label, "名前", "名前を入れる"),
                Ctl("lblArr", ControlKind::Label, "配列0", {}, {}, 0),
                Ctl("lblArr", ControlKind::Label, "配列2", {}, {}, 2),
                Ctl("cmdMore", ControlKind::CommandButton, "..."),
                Ctl("tabMain", ControlKind::TabStrip, "", {}, {"一般", "詳細"}),
                Ctl("lvList", ControlKind::ListView, "", {}, {"列1"}),
                Ctl("cboOne", ControlKind::ComboBox, "", {}, {"ひとつ"}),
                Ctl("cboTwo", ControlKind::ComboBox, "", {}, {"あ", "い"}),
                Ctl("picBox", ControlKind::Other, "絵")};
  // Positions 3, 6 and 8 have no lines: the caption of dots, the combo box with a single entry and
  // the control of kind Other. Empty captions and tool tips are left out too.
  ExportLabelButtonStrings(f, true);
  const std::string want =
      "[Alias]\r\n"
      "0000=" + EncodeName("lblName") + "\r\n"
      "0001=" + EncodeName("lblArr") + ".0\r\n"
      "0002=" + EncodeName("lblArr") + ".2\r\n"
      "0004=" + EncodeName("tabMain") + "\r\n"
      "0005=" + EncodeName("lvList") + "\r\n"
      "0007=" + EncodeName("cboTwo") + "\r\n"
      "[Strings]\r\n"
      "Caption=\"テスト画面\"\r\n"
      "0000.Caption=\"名前\"\r\n"
      "0000.ToolTipText=\"名前を入れる\"\r\n"
      "0001.Caption=\"配列0\"\r\n"
      "0002.Caption=\"配列2\"\r\n"
      "0004.TabTitle1=\"一般\"\r\n"
      "0004.TabTitle2=\"詳細\"\r\n"
      "0005.ColumnHeader1=\"列1\"\r\n"
      "0007.List0=\"あ\"\r\n"
      "0007.List1=\"い\"\r\n";
  EXPECT_EQ(ReadCaptionFile("frmTest", "labelbutton"), want);
  // Without lists the combo box loses its alias line as well, not just its entries.
  ExportLabelButtonStrings(f, false);
  const std::string without_lists = ReadCaptionFile("frmTest", "labelbutton");
  EXPECT_EQ(without_lists.find(EncodeName("cboTwo")), std::string::npos);
  EXPECT_EQ(without_lists.find("List0"), std::string::npos);

  // A translated file applied to the form.
  std::string translated = want;
  for (auto [from, to] : {std::pair<std::string, std::string>{"配列2", "Array 2"}, {"名前を入れる", "Type a name"},
                          {"詳細", "Details"}, {"\"い\"", "\"i\""}, {"テスト画面", "Test"}}) {
    // Only the first match is replaced. い is searched for together with its quotes so that just
    // the list entry can match.
    translated.replace(translated.find(from), from.size(), to);
  }
  WriteCaptionFile("frmTest", "labelbutton", translated);
  // A copy with the original texts, so any difference found below came from the file.
  FakeForm g = f;
  LocalizeLabelsButtons(g);
  EXPECT_EQ(g.caption, "Test");
  EXPECT_EQ(g.Find("lblArr", 2)->caption, "Array 2");
  // The other member of the array keeps its text, which shows that the element counts in the
  // match.
  EXPECT_EQ(g.Find("lblArr", 0)->caption, "配列0");
  EXPECT_EQ(g.Find("lblName")->toolTip, "Type a name");
  EXPECT_EQ(g.Find("tabMain")->items[1], "Details");
  EXPECT_EQ(g.Find("cboTwo")->items[1], "i");
}

// One bad line must not stop the rest: lines that cannot be applied are passed over and the good
// ones after them still take effect.
TEST_F(LocalisationTest, CaptionFileLinesThatCannotApply) {
  FakeForm f;
  f.controls = {Ctl("lblA", ControlKind::Label, "A"), Ctl("lblB", ControlKind::Label, "B"),
                Ctl("lblC", ControlKind::Label, "C")};
  const std::string file =
      "[Alias]\r\n"
      "0000=" + EncodeName("lblA") + "\r\n"
      "0001=" + EncodeName("lblB") + "\r\n"
      "0000=" + EncodeName("lblC") + "\r\n"  // a later alias of the same number does not count
      "[Strings]\r\n"
      "0000.Caption=\"a=b\"\r\n"           // holds "=": ignored
      "0009.Caption=\"no alias\"\r\n"       // no alias line for 0009
      + EncodeName("lblMissing") + ".Caption=\"nobody\"\r\n"
      "0001.Unknown=\"x\"\r\n"
      ".Caption=\"empty\"\r\n"
      "0001.Caption=\"BB\"\r\n"
      + EncodeName("lblC") + ".Caption=\"CC\"\r\n"
      "0000.ToolTipText=\"\"\r\n";
  WriteCaptionFile("frmTest", "labelbutton", file);
  LocalizeLabelsButtons(f);
  // The only caption line for 0000 holds an equals sign in its text, so the old caption stays.
  EXPECT_EQ(f.Find("lblA")->caption, "A");
  // Shows that 0000 still means lblA, the first alias. The two quotes have nothing between them
  // and therefore stay in the text.
  EXPECT_EQ(f.Find("lblA")->toolTip, "\"\"");
  EXPECT_EQ(f.Find("lblB")->caption, "BB");
  // A line may name its control by the code itself instead of an alias number, as this one did.
  EXPECT_EQ(f.Find("lblC")->caption, "CC");
  // A line that begins with the dot is not taken for the form's caption, which is written as
  // Caption with nothing before it.
  EXPECT_EQ(f.caption, "テスト画面");

  // Without the res folder nothing changes.
  std::filesystem::remove_all(In("res"));
  EXPECT_TRUE(ReadResourceStrings("frmTest", "labelbutton").empty());
}

}  // namespace
}  // namespace nesk

namespace nesk {
namespace {

using test::Bytes;

// Bytes that are not text of any kind still load without harm: every message
// and caption text that comes out is whole UTF-8.
TEST_F(LocalisationTest, HostileBytesLoad) {
  // Besides broken units, the last input has well-formed lines with extreme parts: an item number
  // too large for 32 bits, a negative one, and a name code of 3000 letters that must go through
  // the big-number decoding.
  const std::string inputs[] = {
      Bytes("\xFF\xFE\x41"),                           // half a unit
      Bytes("\x00\xD8\x09\x00\x00\xDC\x0D\x00\x0A\x00"),  // lone surrogates around a TAB
      Bytes("\x0D\x00"),                               // CR as the very last unit
      std::string(4097, '\xFF'),
      "\xFF\xFE" + Utf8ToUtf16le("0000=" + std::string(3000, 'z') + "\r\n0000.List99999999999=\"x\"\r\n"
                                  "0000.TabTitle-5=\"x\"\r\n" + std::string(3000, 'z') + ".Caption=\"y\"\r\n"),
  };
  for (const std::string& bytes : inputs) {
    // Some inputs are thousands of bytes long, so only the first twelve name the case.
    SCOPED_TRACE(::testing::PrintToString(bytes.substr(0, 12)));
    WriteBytes(In("res/message.txt"), bytes);
    EXPECT_NO_THROW(LoadMessages());
    for (const std::string& key : MessageMap().Keys()) {
      EXPECT_TRUE(IsValidUtf8(key)) << ::testing::PrintToString(key);
      EXPECT_TRUE(IsValidUtf8(MessageMap().Value(key))) << ::testing::PrintToString(key);
    }
    // The same bytes go through the caption reader, which splits lines in its own way.
    WriteBytes(NativePath(CaptionFilePath("frmTest", "labelbutton")), bytes);
    // Declared outside the macro so that the result can still be checked after the call.
    std::vector<CaptionText> texts;
    EXPECT_NO_THROW(texts = ReadResourceStrings("frmTest", "labelbutton"));
    for (const CaptionText& t : texts) {
      EXPECT_TRUE(IsValidUtf8(t.text)) << ::testing::PrintToString(t.text);
    }
  }
}

}  // namespace
}  // namespace nesk
