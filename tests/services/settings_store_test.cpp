/*
 * Pins the format of setting.ini from both sides: which lines are written and in what order, and
 * how each kind of value is read back. Most tests write a file, load it into the global
 * EditorSettings() and look at the result, or change the settings, save them and search the text.
 * The fixture supplies a scratch program folder and default settings, and a fake window stands in
 * where a placement is saved or restored. History editing is tested directly on the global list.
 * The last test feeds broken bytes and checks that saving and loading then settle on one file.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/text_codec.h"
#include "platform/text_path.h"
#include "services/SettingsStore.h"
#include "services_test_util.h"

namespace nesk {
namespace {

using test::ReadBytes;
using test::WriteBytes;

class FakeWindow : public SettingsWindow {
 public:
  WindowPlacement placement{};
  // Stays empty until PlaceWindow is called, so a window that was never placed differs from one
  // placed at zeros.
  std::optional<WindowPlacement> placed;
  WindowPlacement GetWindowPlacement() const override { return placement; }
  void PlaceWindow(double l, double t, double w, double h) override {
    placed = WindowPlacement{l, t, w, h, 0};
  }
};

class SettingsStoreTest : public test::ProgramFolderTest {
 protected:
  // Writes setting.ini (UTF-8 text, stored as CP932) and loads it.
  bool Load(const std::string& text, SettingsWindow* window = nullptr) {
    WriteBytes(In("setting.ini"), Utf8ToCp932(text));
    return LoadSettings(window);
  }
  // Overwrites whatever Load put in setting.ini, and returns UTF-8 so that tests can search with
  // plain literals.
  std::string SavedText(const SettingsWindow* window = nullptr) {
    SaveSettings(window);
    return Cp932ToUtf8(ReadBytes(In("setting.ini")));
  }
  // The default tool path as a text: the program folder in its text form, joined with a backslash.
  std::string Tool(const char* name) const { return TextPath(ProgramFolder()) + "\\" + name; }
};

TEST_F(SettingsStoreTest, MissingFileGivesDefaultsWrittenByteForByte) {
  // False reports that there was no file to read, but the settings are still filled in, tool paths
  // included.
  EXPECT_FALSE(LoadSettings());
  EXPECT_EQ(EditorSettings().Tool1Path, Tool("tapejoin"));
  EXPECT_EQ(EditorSettings().Tool2Path, Tool("resampler"));
  // The default tools are texts: one kind of separator all through.
  EXPECT_EQ(EditorSettings().Tool1Path.find('/'), std::string::npos);
  SaveSettings();
  std::string golden = ReadBytes(std::string(NESK_TEST_DATA) + "/services/default_setting.ini");
  // An empty golden file would make the comparison below meaningless, so the test stops here.
  ASSERT_FALSE(golden.empty());
  // Each round replaces one placeholder, 16 characters long, until none is left. The scratch
  // folder differs from run to run, so the golden file cannot hold its path.
  for (size_t p; (p = golden.find("{PROGRAM_FOLDER}")) != std::string::npos;)
    golden.replace(p, 16, TextPath(ProgramFolder()));
  EXPECT_EQ(ReadBytes(In("setting.ini")), golden);
}

TEST_F(SettingsStoreTest, EverySettingRoundTripsIncludingJapaneseTexts) {
  // Loading replaces a tool path that names no file, so both tools must exist for their paths to
  // come back.
  WriteBytes(In("tj"), "x");
  WriteBytes(In("rs"), "x");
  EditorSettingsData& s = EditorSettings();
  s.OtoList = {"デフォルト\t" + ProgramFolder() + "\\voice\\桃音", "", "歌声 ２\t/opt/banks/b"};
  s.CacheEnable = s.CacheDeleteOnUnload = s.CacheDeleteBySize = s.CacheDeleteByDate = true;
  s.CacheDeleteSize = 512;
  s.CacheDeleteInterval = 7;
  s.Tool1Path = In("tj");
  s.Tool2Path = In("rs");
  s.History = {"/songs/曲.nks", "", "/songs/b.nks"};
  s.DebugMode = s.PropExpandDetail = true;
  s.COLOR_PIANO1 = 0x8000;
  // With all 32 bits set, this value would change if it passed through a narrower type.
  s.COLOR_FORE = 0xFFFFFFFF;
  s.COLOR_TEMPO_ALL = 0x12;
  s.TransformTitle = "うたエディタ";
  s.FormIcon = "icon.png";
  s.CheckVoiceFile = s.NonBatchMode = s.UseDLL = s.OldTime = s.ExcludeVowelOnSetParam = true;
  // NoCopyVoiceParam and MultiMove are on by default, so they are switched off here; left on, they
  // would look right after loading even if they were never saved.
  s.CompPitchDatas = s.EncPitchDatas = s.NoCopyVoiceParam = s.MultiMove = false;
  s.VoiceRoot = "/home/u/声";
  s.DefaultVoice = "重音テト";
  s.OnlyConcat = s.MidiSendNote = s.Mode2 = s.SyncScroll = s.NoOtoReport = s.NoCheckSetLyrics = true;
  // Device names keep everything after the first "=", unlike other texts, which are cut at a
  // second one.
  s.MidiInDevName = "In=1";
  s.MidiOutDevName = "ＭＩＤＩ Out";
  s.MidiProgramChange = 128;
  s.Mode2PBS = "-20;5";
  s.Mode2PBW = "60,40";
  s.Mode2VBR = "65,180,35,20,20,0,0";
  s.Mode2VBRExclude = -480;
  s.DefaultEnv = "0 5 35 0 100 100 0 10";
  s.DefaultVolume = -5;
  s.DefaultModulation = 100;
  s.DefaultFlags = "g-5B20";
  s.MTCFrameRate = 25;
  s.SharpFlat = "♭";
  // A copy, because s refers to the live settings that the reset below overwrites.
  const EditorSettingsData before = s;

  SaveSettings();
  const std::string bytes = ReadBytes(In("setting.ini"));
  // Looks at the raw bytes, since a round trip alone would also pass with another encoding used
  // both ways.
  EXPECT_NE(bytes.find(Utf8ToCp932("DefaultVoice=重音テト\r\n")), std::string::npos);
  // After the reset the values can only come from the file.
  ResetEditorSettings();
  EXPECT_TRUE(LoadSettings());
  // The empty OtoList entry is not written, so the list closes up.
  EditorSettingsData expected = before;
  expected.OtoList.erase(expected.OtoList.begin() + 1);
  EXPECT_EQ(EditorSettings(), expected);
  EXPECT_EQ(EditorSettings().OtoList, expected.OtoList);
  EXPECT_EQ(EditorSettings().History, expected.History);
}

// One file, and what loading it must give.
struct ReadCase {
  const char* name;
  const char* file;
  // What LoadSettings must return: false as soon as one value cannot be read, even though the
  // other lines are applied.
  bool loads_whole;
  std::function<void(const EditorSettingsData&)> check;
};

TEST_F(SettingsStoreTest, ReaderRules) {
  // Each key has its own reading rule, so the same text can be on for one flag and off for
  // another. Numbers come in two kinds. Lenient ones take the leading digits and give 0 for plain
  // text, while strict ones fail on text or on nothing. Both round a half to the even neighbour,
  // so a strict 2.5 gives 2 and -3.5 gives -4, and both fail when the value does not fit, keeping
  // the old one.
  const ReadCase cases[] = {
      {"off-only flags written off", "NoCopyVoiceParam=0\r\nMultiMove=False\r\n", true,
       [](auto& s) { EXPECT_FALSE(s.NoCopyVoiceParam); EXPECT_FALSE(s.MultiMove); }},
      {"absent keys keep on", "Mode2PBS=-40\r\n", true,
       [](auto& s) { EXPECT_TRUE(s.NoCopyVoiceParam); EXPECT_TRUE(s.MultiMove); }},
      {"only 1 is on", "NoCopyVoiceParam=yes\r\nCacheEnable=1\r\nUseDLL=2\r\n", true,
       [](auto& s) { EXPECT_FALSE(s.NoCopyVoiceParam); EXPECT_TRUE(s.CacheEnable); EXPECT_FALSE(s.UseDLL); }},
      {"only True is on", "DebugMode=1\r\nOnlyConcat=true\r\nMultiMove=True\r\n", true,
       [](auto& s) { EXPECT_FALSE(s.DebugMode); EXPECT_FALSE(s.OnlyConcat); EXPECT_TRUE(s.MultiMove); }},
      {"any non-empty is on", "Mode2=0\r\nSyncScroll=\r\nNoOtoReport=x\r\n", true,
       [](auto& s) { EXPECT_TRUE(s.Mode2); EXPECT_FALSE(s.SyncScroll); EXPECT_TRUE(s.NoOtoReport); }},
      {"hex colours are 32-bit", "COLOR_ROLL1=&H8000\r\nCOLOR_ROLL2=&HFF00\r\nCOLOR_BACK=&HFFFFFFFF\r\nCOLOR_FORE=255\r\nCOLOR_SHADOW=&Hzz\r\n", true,
       [](auto& s) {
         // Colours do not take the 16-bit reading that lenient numbers use, so &H8000 stays 32768
         // and does not turn negative.
         EXPECT_EQ(s.COLOR_ROLL1, 32768u);
         EXPECT_EQ(s.COLOR_ROLL2, 65280u);
         EXPECT_EQ(s.COLOR_BACK, 0xFFFFFFFFu);
         EXPECT_EQ(s.COLOR_FORE, 255u);
         // No hexadecimal digit after &H gives 0, and this does not count as a failed value.
         EXPECT_EQ(s.COLOR_SHADOW, 0u);
       }},
      {"a colour beyond 32 bits", "COLOR_ROLL1=&H100000000\r\nCOLOR_ROLL2=&H10\r\n", false,
       [](auto& s) { EXPECT_EQ(s.COLOR_ROLL1, 0xFFFFFFu); EXPECT_EQ(s.COLOR_ROLL2, 16u); }},
      {"OtoList keeps file order and turns commas into tabs", "OtoList5=a,/x\r\nOtoList2=b,/y,z\r\n", true,
       [](auto& s) { EXPECT_EQ(s.OtoList, (std::vector<std::string>{"a\t/x", "b\t/y\tz"})); }},
      {"text loses everything from a second =", "DefaultFlags=g-5=x\r\nOtoList0=n,/a=b\r\n", true,
       [](auto& s) { EXPECT_EQ(s.DefaultFlags, "g-5"); EXPECT_EQ(s.OtoList[0], "n\t/a"); }},
      {"device names keep the whole rest", "MidiInDevName=dev=1=2\r\nMidiOutDevName= out \r\n", true,
       [](auto& s) { EXPECT_EQ(s.MidiInDevName, "dev=1=2"); EXPECT_EQ(s.MidiOutDevName, " out "); }},
      {"lenient numbers", "CacheDeleteSize=12.5\r\nCacheDeleteInterval=13.5\r\nMTCFrameRate=25fps\r\nMidiProgramChange=abc\r\n", true,
       [](auto& s) {
         // 12.5 and 13.5 both go to the even neighbour, 12 and 14.
         EXPECT_EQ(s.CacheDeleteSize, 12);
         EXPECT_EQ(s.CacheDeleteInterval, 14);
         EXPECT_EQ(s.MTCFrameRate, 25);
         EXPECT_EQ(s.MidiProgramChange, 0);
       }},
      {"lenient number too wide", "MTCFrameRate=40000\r\n", false,
       [](auto& s) { EXPECT_EQ(s.MTCFrameRate, 30); }},
      // Without an "&" after them, hexadecimal digits up to FFFF are a 16-bit value.
      {"lenient numbers in hexadecimal",
       "CacheDeleteSize=&H10\r\nCacheDeleteInterval=&HFF00\r\nMidiProgramChange= &h7f\r\nMTCFrameRate=&HFFFF\r\n", true,
       [](auto& s) {
         EXPECT_EQ(s.CacheDeleteSize, 16);
         // 65280 is above 32767, so as a 16-bit value it is 65280 - 65536 = -256. A closing "&",
         // as in a later case, keeps it at 65280.
         EXPECT_EQ(s.CacheDeleteInterval, -256);
         EXPECT_EQ(s.MidiProgramChange, 127);
         EXPECT_EQ(s.MTCFrameRate, -1);
       }},
      {"lenient hexadecimal beyond 16 bits", "CacheDeleteSize=&H10000\r\nCacheDeleteInterval=&HFF00&\r\n", true,
       [](auto& s) { EXPECT_EQ(s.CacheDeleteSize, 65536); EXPECT_EQ(s.CacheDeleteInterval, 65280); }},
      {"lenient hexadecimal too wide", "MidiProgramChange=&H10000\r\nCacheDeleteSize=&H100000000\r\n", false,
       [](auto& s) { EXPECT_EQ(s.MidiProgramChange, 0); EXPECT_EQ(s.CacheDeleteSize, 0); }},
      {"strict numbers", "DefaultVolume= 80 \r\nMode2VBRExclude=2.5\r\nDefaultModulation=-3.5\r\n", true,
       [](auto& s) { EXPECT_EQ(s.DefaultVolume, 80); EXPECT_EQ(s.Mode2VBRExclude, 2); EXPECT_EQ(s.DefaultModulation, -4); }},
      // A value that cannot be read fails the load, keeps that setting and
      // still lets the later lines in.
      {"empty strict number", "DefaultVolume=\r\nUseDLL=1\r\n", false,
       [](auto& s) { EXPECT_EQ(s.DefaultVolume, 100); EXPECT_TRUE(s.UseDLL); }},
      {"non-numeric strict number", "Mode2VBRExclude=x\r\nSharpFlat=b\r\n", false,
       [](auto& s) { EXPECT_EQ(s.Mode2VBRExclude, 0); EXPECT_EQ(s.SharpFlat, "b"); }},
      {"strict number too wide", "DefaultModulation=40000\r\nDefaultFlags=F\r\n", false,
       [](auto& s) { EXPECT_EQ(s.DefaultModulation, 0); EXPECT_EQ(s.DefaultFlags, "F"); }},
      {"last line of a key wins, keys are case-sensitive, odd lines skipped",
       "SharpFlat=b\r\n\r\nno equals\r\nsharpflat=#\r\nSharpFlat=♯\r\nUnknown=1\r\n", true,
       [](auto& s) { EXPECT_EQ(s.SharpFlat, "♯"); }},
      {"lone LF and CR line ends", "UseDLL=1\nOldTime=1\rMode2=1", true,
       [](auto& s) { EXPECT_TRUE(s.UseDLL); EXPECT_TRUE(s.OldTime); EXPECT_TRUE(s.Mode2); }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a value from the previous case could make the next one pass or fail wrongly.
    ResetEditorSettings();
    std::string error;
    WriteBytes(In("setting.ini"), Utf8ToCp932(c.file));
    EXPECT_EQ(LoadSettings(nullptr, &error), c.loads_whole) << error;
    c.check(EditorSettings());
  }
}

TEST_F(SettingsStoreTest, OtoListIsRenumberedFromZeroOnSave) {
  Load("OtoList5=a,/x\r\nOtoList2=b,/y\r\n");
  const std::string text = SavedText();
  // Position 0 also pins the list as the first thing in the file. The order is that of the lines
  // read, not of their old numbers.
  EXPECT_EQ(text.find("OtoList0=a,/x\r\nOtoList1=b,/y\r\n"), 0u);
}

TEST_F(SettingsStoreTest, ToolPathsNamingNoFileFallBackToTheProgramFolder) {
  // Only the first tool exists, so one path is kept and the other falls back, each judged on its
  // own.
  WriteBytes(In("mytool"), "x");
  Load("Tool1Path=" + In("mytool") + "\r\nTool2Path=" + In("gone") + "\r\n");
  EXPECT_EQ(EditorSettings().Tool1Path, In("mytool"));
  EXPECT_EQ(EditorSettings().Tool2Path, Tool("resampler"));
}

TEST_F(SettingsStoreTest, HistoryIsKeptWholeAndWrittenInOrder) {
  std::string file;
  // The keys count down from History99 to History65 while the paths count up, so the checks below
  // show that the order of lines decides and the number is ignored.
  for (int i = 1; i <= 35; ++i) file += "History" + std::to_string(100 - i) + "=/p" + std::to_string(i) + "\r\n";
  file += "History7=\r\n";
  Load(file);
  // The 35 paths and the empty entry are all kept; loading does not cut the list to the 30 entries
  // at which AddHistory stops growing it.
  ASSERT_EQ(EditorSettings().History.size(), 36u);
  EXPECT_EQ(EditorSettings().History[0], "/p1");
  EXPECT_EQ(EditorSettings().History[35], "");
  AddHistory("/new");
  // Adding to a list that is already this long drops one entry for the new one, so it stays at 36
  // and is not trimmed to 30.
  EXPECT_EQ(EditorSettings().History.size(), 36u);
  const std::string text = SavedText();
  EXPECT_NE(text.find("History1=/new\r\nHistory2=/p1\r\n"), std::string::npos);
  // The add dropped the last (empty) entry.
  EXPECT_NE(text.find("History35=/p34\r\nHistory36=/p35\r\nCOLOR_PIANO1="), std::string::npos);
}

// Position matters here: unlike OtoList, the history does not close up over an empty entry.
TEST_F(SettingsStoreTest, EmptyHistoryEntriesAreWritten) {
  EditorSettings().History = {"/a", "", "/c"};
  EXPECT_NE(SavedText().find("History1=/a\r\nHistory2=\r\nHistory3=/c\r\n"), std::string::npos);
}

TEST(History, AddAndRemove) {
  ResetEditorSettings();
  // A reference to the live list, so each assignment to h sets up what AddHistory and
  // RemoveHistory work on.
  auto& h = EditorSettings().History;
  auto list = [](int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back("/p" + std::to_string(i));
    return v;
  };
  h = list(6);
  // A path that is already listed moves to the front, so six entries stay six.
  AddHistory("/p5");
  EXPECT_EQ(h, (std::vector<std::string>{"/p5", "/p1", "/p2", "/p3", "/p4", "/p6"}));
  h = list(30);
  // At 30 entries the new path pushes out the oldest, /p30.
  AddHistory("/new");
  EXPECT_EQ(h.size(), 30u);
  EXPECT_EQ(h.front(), "/new");
  EXPECT_EQ(h.back(), "/p29");
  h = list(2);
  // Paths are compared with case, so /P1 is a new entry beside /p1.
  AddHistory("/P1");
  EXPECT_EQ(h, (std::vector<std::string>{"/P1", "/p1", "/p2"}));
  h = {"/a", "/b", "/a"};
  // Only the first match goes; the second /a stays.
  RemoveHistory("/a");
  EXPECT_EQ(h, (std::vector<std::string>{"/b", "/a"}));
  // A path that is not listed, or differs only in case, changes nothing.
  RemoveHistory("/zz");
  RemoveHistory("/B");
  EXPECT_EQ(h, (std::vector<std::string>{"/b", "/a"}));
  ResetEditorSettings();
}

TEST_F(SettingsStoreTest, MainWindowLineWrittenOnlyForANormalWindowAboveTheMinimum) {
  struct Case { WindowPlacement p; const char* line; };
  // The state must be 0, the width above 320 and the height above 240; a size exactly at either
  // limit writes no line. A negative position is fine. Fractions round a half to the even
  // neighbour, so 10.5 becomes 10 and 11.5 becomes 12.
  const Case cases[] = {
      {{10, 20, 800, 600, 0}, "MainWindow=10,20,800,600\r\n"},
      {{10.5, 11.5, 321, 241, 0}, "MainWindow=10,12,321,241\r\n"},
      {{-5, 0, 800, 600, 0}, "MainWindow=-5,0,800,600\r\n"},
      {{10, 20, 800, 600, 2}, nullptr},
      {{10, 20, 800, 600, 1}, nullptr},
      {{10, 20, 320, 600, 0}, nullptr},
      {{10, 20, 800, 240, 0}, nullptr},
  };
  for (const Case& c : cases) {
    FakeWindow w;
    w.placement = c.p;
    const std::string text = SavedText(&w);
    if (c.line) {
      // Its place: after EncPitchDatas (the flags between are off), before Mode2PBS.
      EXPECT_NE(text.find(std::string("EncPitchDatas=1\r\n") + c.line + "Mode2PBS="), std::string::npos)
          << c.line;
    } else {
      // The key must be missing altogether, not written with an empty value.
      EXPECT_EQ(text.find("MainWindow"), std::string::npos) << c.p.Width << "x" << c.p.Height;
    }
  }
}

TEST_F(SettingsStoreTest, MainWindowLinePlacesTheWindow) {
  struct Case { const char* value; bool placed; bool loads_whole; };
  // A wrong number of fields is passed over and the load still counts as whole. With four fields,
  // one that is empty or not a number fails the load, and the window is not moved at all. Spaces
  // around a number do no harm.
  const Case cases[] = {
      {"1,2,3,4", true, true},     {"1.5, 2 ,300,400", true, true}, {"1,2,3", false, true},
      {"1,2,3,4,5", false, true},  {"1,x,3,4", false, false},       {"1,,3,4", false, false},
  };
  for (const Case& c : cases) {
    FakeWindow w;
    EXPECT_EQ(Load(std::string("MainWindow=") + c.value + "\r\n", &w), c.loads_whole) << c.value;
    EXPECT_EQ(w.placed.has_value(), c.placed) << c.value;
  }
  FakeWindow w;
  Load("MainWindow=1.5,2,300,400\r\n", &w);
  ASSERT_TRUE(w.placed);
  // The fraction reaches the window unrounded; rounding happens only when the placement is saved.
  EXPECT_EQ(w.placed->Left, 1.5);
  EXPECT_EQ(w.placed->Height, 400);
}

TEST_F(SettingsStoreTest, ConditionalLines) {
  EditorSettingsData& s = EditorSettings();
  // An envelope with exactly these seven numbers is left out of the file.
  s.DefaultEnv = "0 5 35 0 100 100 0";
  s.CacheDeleteSize = 99;  // written only with CacheDeleteBySize
  std::string text = SavedText();
  EXPECT_EQ(text.find("DefaultEnv"), std::string::npos);
  EXPECT_EQ(text.find("CacheDeleteSize"), std::string::npos);
  s.CacheDeleteBySize = true;
  s.CacheDeleteByDate = true;
  text = SavedText();
  // Each switch brings its own value line directly after it, and the interval is written even at
  // 0.
  EXPECT_NE(text.find("CacheDeleteBySize=1\r\nCacheDeleteSize=99\r\nCacheDeleteByDate=1\r\nCacheDeleteInterval=0\r\n"),
            std::string::npos);
}

TEST_F(SettingsStoreTest, LineBreaksInsideAValueCannotAddSettings) {
  // The value is cut at its first line break and the rest is dropped. Written as it stands, the
  // rest would be read back as a Tool2Path line and a UseDLL line.
  EditorSettings().History = {"/songs/a\r\nTool2Path=/bin/evil\nUseDLL=1"};
  const std::string text = SavedText();
  EXPECT_NE(text.find("History1=/songs/a\r\n"), std::string::npos);
  EXPECT_EQ(text.find("evil"), std::string::npos);
  EXPECT_EQ(text.find("UseDLL"), std::string::npos);
}

TEST_F(SettingsStoreTest, FailedSaveThrowsAndKeepsTheOldFile) {
  WriteBytes(In("setting.ini"), "UseDLL=1\r\n");
  // Saving has nowhere to write, and the file in the first folder must keep its bytes.
  SetProgramFolder(In("no-such-folder"));
  EXPECT_THROW(SaveSettings(), std::runtime_error);
  SetProgramFolder(dir_.path());
  EXPECT_EQ(ReadBytes(In("setting.ini")), "UseDLL=1\r\n");
}

}  // namespace
}  // namespace nesk

namespace nesk {
namespace {

using test::Bytes;

// Bytes that are not text of any kind still load without harm: what can be
// read is read, the rest keeps its default, and the file saved afterwards
// loads back to the same settings.
TEST_F(SettingsStoreTest, HostileBytesLoad) {
  // There is no file yet, so this fills in the defaults as a load does, tool paths included. The
  // text made from them is what the later cases are compared with.
  LoadSettings();
  const std::string defaults = SettingsText(EditorSettings());
  const auto default_back = EditorSettings().COLOR_BACK;
  using Check = std::function<void(const EditorSettingsData&, const FakeWindow&)>;
  // Compares the settings through their saved text, and also checks that a malformed MainWindow
  // line did not move the window.
  const Check asDefaults = [&](const EditorSettingsData& s, const FakeWindow& w) {
    EXPECT_EQ(SettingsText(s), defaults);
    EXPECT_FALSE(w.placed.has_value());
  };
  // Long enough to show that a line is not cut at some fixed buffer size.
  const std::string long_path(100000, 'x');
  const struct {
    std::string bytes;
    Check check;
  } cases[] = {
      {Bytes("\x81"), asDefaults},  // a lone lead byte
      // A lead byte before the line end does not swallow it.
      {Bytes("SharpFlat=\x82\r\nUseDLL=1"),
       [](const EditorSettingsData& s, const FakeWindow&) { EXPECT_TRUE(s.UseDLL); }},
      // NULs do not end the file: the next line is read ("&H" without a
      // digit is 0).
      {Bytes("Mode2PBS=\0\0\0\r\nCOLOR_BACK=&H\xFF\xFF"),
       [&](const EditorSettingsData& s, const FakeWindow&) {
         // If the default were already 0, the next check would pass even when the line was never
         // read.
         EXPECT_NE(default_back, 0u);
         EXPECT_EQ(s.COLOR_BACK, 0u);
       }},
      {std::string(70000, '='), asDefaults},
      {"MainWindow=" + std::string(5000, ','), asDefaults},
      {"MainWindow=,,,", asDefaults},
      {"History1=" + long_path,
       [&](const EditorSettingsData& s, const FakeWindow&) {
         EXPECT_EQ(s.History, std::vector<std::string>{long_path});
       }},
  };
  // There is no reset between these cases, so those that expect defaults also need LoadSettings to
  // start from the defaults by itself.
  for (const auto& c : cases) {
    // The first 40 bytes are enough to name a case; some inputs are far too long to print.
    SCOPED_TRACE(c.bytes.substr(0, 40));
    WriteBytes(In("setting.ini"), c.bytes);
    // A new window for each case, so an earlier placement cannot be mistaken for one made now.
    FakeWindow window;
    EXPECT_NO_THROW(LoadSettings(&window));
    const EditorSettingsData loaded = EditorSettings();
    c.check(loaded, window);
    EXPECT_NO_THROW(SaveSettings());
    const std::string saved = ReadBytes(In("setting.ini"));
    // The first save may drop or tidy what was in the broken input. From then on, loading and
    // saving again must give the same bytes.
    LoadSettings();
    SaveSettings();
    EXPECT_EQ(ReadBytes(In("setting.ini")), saved);
  }
}

}  // namespace
}  // namespace nesk
