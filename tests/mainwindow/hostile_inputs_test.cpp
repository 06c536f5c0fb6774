// Hostile project texts as a table: the inputs that once hung or crashed the
// editor, and variants made from a dictionary of keys and absurd values.
// Each one is opened, drawn with the curve view on, run through every note
// tool, and given one gesture whose undo must give the song back byte for
// byte (and whose redo the state after it). Run under the sanitizers too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_fixture.h"
#include "notetools/AutoCombine.h"
#include "notetools/AutoPitch.h"
#include "notetools/AutoVibrato.h"
#include "notetools/Omakase.h"
#include "notetools/OmakasePasses.h"
#include "notetools/ToolCommon.h"
#include "songdata/NoteData.h"
#include "songdata/ProjectFile.h"

namespace nesk::test {
namespace {

const char* kTenLines =
    "[#SETTING]\r\nTempo=1e30\r\nMode2=True\r\n[#0000]\r\nLength=1920\r\nLyric=a\r\nNoteNum=60\r\n"
    "PBS=-30\r\nPBW=40\r\n[#TRACKEND]\r\n";

// The inputs reported as found, word for word.
std::vector<std::string> FoundInputs() {
  return {
      kTenLines,
      "[#SETTING]\r\nTempo=120\r\nMode2=True\r\n[#0000]\r\nLength=1920\r\nLyric=a\r\nNoteNum=60\r\n"
      "PBS=-1e17\r\nPBW=1e17\r\n[#TRACKEND]\r\n",
      "[#SETTING]\r\nTempo=120120\r\n[#0000]\r\nLength=480\r\nLyric=a\r\nNoteNum=60\r\n[#0001]\r\n"
      "Length=480\r\nLyric=i\r\nNoteNum=62\r\n[#TRACKEND]\r\n",
      "[#SETTING]\r\nTempo=-120120\r\n[#0000]\r\nLength=480\r\nLyric=a\r\nNoteNum=60\r\n[#0001]\r\n"
      "Length=480\r\nLyric=i\r\nNoteNum=58\r\n[#TRACKEND]\r\n",
      "[#SETTING]\r\nTempo=120\r\n[#0000]\r\nLength=480\r\nLyric=a\tb\r\nNoteNum=60\r\n[#TRACKEND]\r\n",
      "[#SETTING]\r\nTempo=120\r\n[#0000]\r\nLength=480\r\nLyric=a\r\nNoteNum=12\r\n[#0001]\r\n"
      "Length=480\r\nLyric=i\r\nNoteNum=23\r\n[#TRACKEND]\r\n",
  };
}

// Every key a note block or the settings take, each with every absurd value,
// in a song of a note before and after it.
std::vector<std::string> DictionaryInputs() {
  const char* keys[] = {"Tempo",      "PBS",          "PBW",      "PBY",       "VBR",     "Envelope",
                        "PreUtterance", "VoiceOverlap", "StartPoint", "Velocity", "Intensity", "Moduration",
                        "NoteNum",    "Length",       "Piches",   "Flags",     "Lyric",   "Label"};
  const char* values[] = {"1e30",   "-1e30", "1e17", "-1e17", "55126",    "-55126",   "1e308", "-1e308",
                          "1e999",  "nan",   "inf",  "0",     "1e8,1e8", "1e-30,0", "a\tb",  ";;;,,,"};
  std::vector<std::string> out;
  for (const char* key : keys) {
    for (const char* value : values) {
      std::string text = "[#SETTING]\r\nMode2=True\r\n";
      if (std::string(key) == "Tempo") text += std::string("Tempo=") + value + "\r\n";
      text += "[#0000]\r\nLength=480\r\nLyric=a\r\nNoteNum=60\r\n";
      text += "[#0001]\r\nLength=1920\r\nLyric=i\r\nNoteNum=64\r\n";
      text += std::string(key) + "=" + value + "\r\n";
      text += "[#0002]\r\nLength=0\r\nLyric=R\r\nNoteNum=60\r\n";
      text += "[#0003]\r\nLength=960\r\nLyric=u\r\nNoteNum=57\r\nPBS=-40\r\nPBW=80\r\n[#TRACKEND]\r\n";
      out.push_back(text);
    }
  }
  return out;
}

class HostileInputs : public ModelTest {
 protected:
  std::string SongBytes() { return FormatProjectText(M().RecoveryProject(), M().Song()); }

  void OpenDrawAndEdit(const std::string& text) {
    const std::string path = In("hostile.nks");
    WriteBytes(path, text);
    M().OpenProjectFile(path);
    RollView& v = M().Roll().View;
    v.RollWidth = 12000;
    v.RollHeight = 6000;
    v.ShowCurve = true;
    M().Song().SelStart = M().Song().SelEnd = 0;
    M().RedrawRoll();
    ASSERT_GT(M().Song().NoteCount(), 0);

    // Every note tool over the whole song, on copies.
    const std::vector<float> tempos = ToolTempos(M().Song(), M().Project().Tempo, M().Project().Tempo);
    const int32_t last = M().Song().NoteCount() - 1;
    NoteSequence runs[5] = {M().Song(), M().Song(), M().Song(), M().Song(), M().Song()};
    RunAutoPitch(runs[0], 0, last, tempos, AutoPitchSettings{});
    RunAutoVibrato(runs[1], 0, last, tempos, VibratoSettings{});
    RunAutoCombine(runs[2], 0, last, tempos, CombineSettings{});
    OmakaseModel omakase;
    omakase.Choices.Vibrato = true;
    RunOmakasePasses(omakase.Params(), 1, 0, last, runs[3], tempos, [] { return 0.5; });
    RunOmakasePasses(omakase.Params(), 2, 0, last, runs[4], tempos, [] { return 0.5; });
    for (const NoteSequence& r : runs)
      for (const std::string& d : r.Datas)
        ASSERT_LE(SplitPoints(GetNoteDataField(d, kPitchList)).size(), static_cast<size_t>(kMaxToolPoints) + 2);

    // One gesture: the first note dragged a row up.
    const std::string before = SongBytes();
    const int32_t steps = M().Editor().History().UndoCount;
    const NoteLayoutRec box = M().Roll().Layout.NoteLayout[0];
    canvas::PointerEvent e;
    e.button = canvas::kButtonLeft;
    e.x = box.left + 30;
    e.y = box.top + 15;
    M().RollPress(e);
    e.y -= v.RowHeight;
    M().RollMove(e);
    M().RollRelease(e);
    M().RedrawRoll();
    if (M().Editor().History().UndoCount == steps) {
      EXPECT_EQ(SongBytes(), before);
      return;
    }
    ASSERT_EQ(M().Editor().History().UndoCount, steps + 1);
    const std::string after = SongBytes();
    M().Editor().UndoLast();
    EXPECT_EQ(SongBytes(), before);
    M().Editor().RedoNext();
    EXPECT_EQ(SongBytes(), after);
    M().Editor().UndoLast();
    EXPECT_EQ(SongBytes(), before);
  }
};

TEST_F(HostileInputs, FoundInputsOpenDrawRunTheToolsAndUndoExactly) {
  for (const std::string& text : FoundInputs()) {
    SCOPED_TRACE(text);
    OpenDrawAndEdit(text);
  }
}

TEST_F(HostileInputs, DictionaryVariantsOpenDrawRunTheToolsAndUndoExactly) {
  for (const std::string& text : DictionaryInputs()) {
    SCOPED_TRACE(text);
    OpenDrawAndEdit(text);
  }
}

// The ten-line file opens with its note, at the tempo range's top, with the
// curve view on, and draws a bounded frame.
TEST_F(HostileInputs, TheTenLineFileOpensWithItsNote) {
  OpenDrawAndEdit(kTenLines);
  ASSERT_EQ(M().Song().NoteCount(), 1);
  EXPECT_EQ(M().Song().Words[0], "a");
  EXPECT_EQ(M().Song().Notes[0], 36);
  EXPECT_EQ(M().Project().Tempo, 600.0f);
  EXPECT_TRUE(EditorSettings().Mode2);
  EXPECT_EQ(GetNoteOption(M().Song().Datas[0], "PBW"), "40");
}

}  // namespace
}  // namespace nesk::test
