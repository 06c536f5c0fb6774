// The voice property dialog's model (statistics, profile, read-me marker),
// the prefix map editor's model and the spectrogram settings file.
#include <algorithm>

#include "editor_test_util.h"
#include "platform/paths.h"
#include "services/Instance.h"
#include "services/EditorSettings.h"
#include "songdata/FreqTableFile.h"
#include "voicebank/PrefixMapEditor.h"
#include "voicebank/Spectrogram.h"
#include "voicebank/VoiceProfile.h"

namespace nesk::test {
namespace {

// Writes a one-frame table whose header and only frame agree on the average. A failed ASSERT in
// this helper leaves the helper but does not stop the calling test.
void PutTable(const std::string& sample, double avg) {
  FrqHeader h;
  h.freq_avg = avg;
  h.length = 1;
  ASSERT_TRUE(WriteFrqFile(h, {avg, 1}, sample));
}

TEST(VoiceStatisticsTest, CountsSizesAndTables) {
  ScratchFolder dir;
  PutWav(dir / "a.wav", 100);
  PutWav(dir / "X.WAV", 100);
  PutWav(dir / "sub/b.wav", 100);
  PutWav(dir / "sub/c.aiff", 100);  // a sub-folder with wave files gives only those
  PutTable(dir / "a.wav", 200);
  PutTable(dir / "sub/b.wav", 220);
  std::vector<std::string> samples;
  const VoiceStatisticsResult r = VoiceStatistics(dir.path(), samples);
  EXPECT_EQ(r.voices, 3);
  // A wave file here has a 44-byte header and 100 samples of 2 bytes, so 244 bytes. X.WAV counts
  // as well, whatever the case of its extension.
  EXPECT_EQ(r.bytes, 3 * 244);
  // Two of the three samples have a table, hence 66.7%, and the average of 200 and 220 is 210 Hz,
  // nearest to G#3.
  EXPECT_EQ(r.Text(), "voices : 3\r\nsize : 732bytes\r\nuses : 66.7%\r\nfreq avg : 210.0 Hz (G#3)\r\n");

  ScratchFolder empty;
  // With no samples there is nothing to divide by, so the share and the average read unknown
  // instead of 0.
  EXPECT_EQ(VoiceStatistics(empty.path(), samples).Text(),
            "voices : 0\r\nsize : 0bytes\r\nuses : unknown\r\nfreq avg : unknown\r\n");
}

TEST(VoiceStatisticsTest, ByteTotalsPastTwoGigabytesAndStopping) {
  VoiceStatisticsResult r;
  r.voices = 1;
  // The total is above 2147483647, the limit of a signed 32-bit integer, so it needs a 64-bit
  // count.
  r.bytes = 3'000'000'000;
  EXPECT_NE(r.Text().find("size : 3,000,000,000bytes"), std::string::npos);
  EXPECT_EQ(GroupedNumber(999), "999");
  EXPECT_EQ(GroupedNumber(1000), "1,000");

  ScratchFolder dir;
  for (int i = 0; i < 5; ++i) PutWav(dir / ("s" + std::to_string(i) + ".wav"), 10);
  int steps = 0;
  std::vector<std::string> samples;
  // The callback is asked before a voice is counted. Its third answer is false, so the scan stops
  // with two voices and returns what it has so far.
  EXPECT_EQ(VoiceStatistics(dir.path(), samples, [&] { return ++steps <= 2; }).voices, 2);
}

TEST(VoiceProfileTest, PictureAndSampleOnlyFromInsideTheBank) {
  ScratchFolder dir;
  PutLines(dir / "character.txt", {"name=テスト", "image=../outside.bmp", "sample=../../x.wav", "author=me", "memo:hello"});
  VoiceProfileView v = LoadVoiceProfile(dir.path());
  EXPECT_EQ(v.name, "テスト");
  EXPECT_EQ(v.imagePath, "");
  EXPECT_EQ(v.samplePath, "");
  EXPECT_EQ(v.readme, "");
  // The memo line comes first with a full-width colon, then the statistics, and the author stands
  // at the end.
  EXPECT_EQ(VoiceStatisticsBoxText(v, "S\r\n"), "memo：hello\r\n\r\nS\r\n\r\nauthor : me");

  PutLines(dir / "character.txt", {"image=pic.bmp", "sample=s.wav"});
  Put(dir / "pic.bmp", "x");
  PutLines(dir / "read me.txt", {"line1", "line2"});
  v = LoadVoiceProfile(dir.path());
  // Without a name line the folder's own name is used.
  EXPECT_EQ(v.name, FileNamePart(dir.path()));
  EXPECT_EQ(v.imagePath, dir.path() + "\\pic.bmp");
  // s.wav is not written in this test, so the path is returned without a check that the file
  // exists.
  EXPECT_EQ(v.samplePath, dir.path() + "\\s.wav");
  EXPECT_EQ(v.readme, "line1\r\nline2\r\n");
}

TEST(VoiceProfileTest, ReadmeMarkerFollowsTheStartUpRule) {
  ScratchFolder dir;
  MarkReadmeShown(dir.path());  // no read-me: nothing written
  EXPECT_FALSE(FileExists(dir / "$read"));
  PutLines(dir / "readme.txt", {"hi"});
  MarkReadmeShown(dir.path());
  ASSERT_TRUE(FileExists(dir / "$read"));
  // The start-up check reads it as already shown.
  EXPECT_FALSE(CheckReadmeMarker(dir.path()));
}

TEST(PrefixMapEditorTest, DefaultRowsAndWriting) {
  ScratchFolder dir;
  // The settings are shared by the whole process, so they are reset to keep earlier tests from
  // affecting the rows.
  ResetEditorSettings();
  PrefixMapEditorModel m;
  m.otoPath = dir.path();
  m.FillPrefixMapList();
  // Seven octaves of twelve notes, listed from the highest down.
  ASSERT_EQ(m.rows.size(), 84u);
  EXPECT_EQ(m.rows.front().key, "B7");
  EXPECT_EQ(m.rows.back().key, "C1");
  ASSERT_TRUE(m.Write());
  const std::string bytes = ReadBytes(dir / "prefix.map");
  EXPECT_EQ(bytes.substr(0, 19), "B7\t\t\r\nA#7\t\t\r\nA7\t\t\r\n");
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 84);
}

TEST(PrefixMapEditorTest, FileLinesSelectionAndCommands) {
  ScratchFolder dir;
  PutLines(dir / "prefix.map", {"C4\ta\tx", "\tdropped\t", "", "D4\tb\tx\textra", "E4"});
  PrefixMapEditorModel m;
  m.otoPath = dir.path();
  m.FillPrefixMapList();
  // Lines with an empty key are dropped, a fourth field is ignored, and a key without tabs gets an
  // empty prefix and suffix.
  ASSERT_EQ(m.rows.size(), 3u);
  EXPECT_EQ(m.rows[2].key, "E4");
  EXPECT_EQ(m.rows[2].prefix, "");
  m.rows[0].selected = m.rows[1].selected = true;
  // A box shows a value only where the selected rows agree. Keys and prefixes differ here, but
  // both suffixes are x.
  m.ShowSelection();
  EXPECT_EQ(m.txtKey, "");
  EXPECT_EQ(m.txtPrefix, "");
  EXPECT_EQ(m.txtSuffix, "x");
  m.txtSuffix = "ゆ";
  // Both boxes are written to the selected rows, so the empty prefix box wipes a and b, although
  // it was empty only because they differed.
  m.cmdSet();
  EXPECT_EQ(m.rows[0].prefix, "");
  EXPECT_EQ(m.rows[1].suffix, "ゆ");
  m.rows[1].selected = false;
  m.cmdClear();
  EXPECT_EQ(m.rows[0].suffix, "");
  EXPECT_EQ(m.rows[1].suffix, "ゆ");
  ASSERT_TRUE(m.Write());
  EXPECT_EQ(ReadBytes(dir / "prefix.map"), Utf8ToCp932("C4\t\t\r\nD4\t\tゆ\r\nE4\t\t\r\n"));
}

TEST(SpectrogramSettingsTest, DefaultsAndMissingKeys) {
  ScratchFolder dir;
  // The program folder is global state, so it is saved here and put back at the end for the tests
  // that follow.
  const std::string before = ProgramFolder();
  SetProgramFolder(dir.path());
  SpectrogramSettings s;
  s.speclevel = 3;
  s.Load();  // no file: the defaults
  EXPECT_EQ(s.speclevel, 1);
  EXPECT_EQ(s.speczoom, 160);
  Put(dir / "settings/geneditor.ini", "speclevel=-2\r\nspeccolor=4\r\n");
  s.Load();
  EXPECT_EQ(s.speclevel, -2);
  EXPECT_EQ(s.speczoom, 0);  // a missing key reads as 0
  EXPECT_EQ(s.speccolor, 4);
  // The level works as a power of two: -2 gives 1/4.
  EXPECT_FLOAT_EQ(s.SpecLevel(), 0.25f);
  s.specnocache = true;
  s.Save();
  SpectrogramSettings t;
  t.Load();
  EXPECT_TRUE(t.specnocache);
  EXPECT_EQ(t.speclevel, -2);
  SetProgramFolder(before);
}

}  // namespace
}  // namespace nesk::test
