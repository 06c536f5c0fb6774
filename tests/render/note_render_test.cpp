#include <gtest/gtest.h>

#include "platform/text_util.h"
#include "render/NoteRender.h"
#include "services/EditorSettings.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"

namespace nesk {
namespace {

// A song from (lyric, length, data) triples; note number 36 (C4) unless given.
NoteSequence Song(std::vector<std::tuple<std::string, int32_t, std::string>> notes, int32_t note_num = 36) {
  NoteSequence s;
  for (auto& [w, l, d] : notes) {
    s.Words.push_back(w);
    s.Lengs.push_back(l);
    s.Notes.push_back(note_num);
    s.Datas.push_back(d);
  }
  return s;
}

// NoteData with a timing field, a flags field and options.
std::string Data(const std::string& timing, const std::string& flags = "", const std::string& options = "") {
  return timing + "\t\t\t\t" + flags + "\t" + options;
}

class NoteRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEditorSettings();
    ClearVoiceData();
    inputs_.VoiceDir = "/nonexistent/voice";
    inputs_.CacheFolder = "/tmp/cache";
    inputs_.Tempo = 120;
  }
  RenderInputs inputs_;
};

TEST_F(NoteRenderTest, QuarterNoteTimingAndLengthItems) {
  NoteSequence song = Song({{"a", 1920, Data("50:0")}, {"i", 1920, Data("30:5")}});
  {
    NoteRenderWalker walk(song, inputs_, 0);
    NoteRenderParams p = walk.Next(0);
    EXPECT_FLOAT_EQ(p.Ms, 500);
    EXPECT_FLOAT_EQ(p.NextPre, 30);
    EXPECT_FLOAT_EQ(p.NextOvl, 5);
    EXPECT_FLOAT_EQ(p.Lenreq, 600);
    EXPECT_EQ(p.SoundingLength, 525);
    EXPECT_EQ(p.LengthSpec, "480@120.00+25.0");
    EXPECT_EQ(p.CacheWaveName(inputs_.CacheFolder), "/tmp/cache\\0_a_C4_600.wav");
    // The last note has nothing after it.
    NoteRenderParams last = walk.Next(1);
    EXPECT_EQ(last.NextPre, 0);
    EXPECT_EQ(last.NextOvl, 0);
  }
  EditorSettings().OldTime = true;
  NoteRenderWalker walk(song, inputs_, 0);
  EXPECT_EQ(walk.Next(0).LengthSpec, "525.000");
}

TEST_F(NoteRenderTest, FitAgainstThePreviousNoteAndVelocity) {
  // A 100 ms note (tempo 120: 384 units) before a note with pre 100, ovl 20.
  NoteSequence song = Song({{"a", 384, Data("0:0")}, {"i", 1920, Data("100:20")}});
  NoteRenderWalker walk(song, inputs_, 0);
  walk.Next(0);
  NoteRenderParams p = walk.Next(1);
  EXPECT_FLOAT_EQ(p.Stp, 37.5f);
  EXPECT_FLOAT_EQ(p.Pre, 62.5f);
  EXPECT_FLOAT_EQ(p.Ovl, 12.5f);

  struct Case { const char* timing; float pre, ovl; };
  for (auto c : {Case{"40:20:200", 20, 10}, Case{"40:20:0", 80, 40}, Case{"40:20:", 40, 20}}) {
    NoteSequence one = Song({{"a", 1920, Data(c.timing)}});
    NoteRenderWalker w(one, inputs_, 0);
    NoteRenderParams q = w.Next(0);
    EXPECT_FLOAT_EQ(q.Pre, c.pre) << c.timing;
    EXPECT_FLOAT_EQ(q.Ovl, c.ovl) << c.timing;
  }
}

TEST_F(NoteRenderTest, NoteTimeRoundsToTheNearestMicrosecond) {
  // 480 units at 140: 107.1428... ms, which rounds up, not down.
  inputs_.Tempo = 140;
  NoteSequence song = Song({{"a", 480, Data("0:0")}});
  NoteRenderWalker walk(song, inputs_, 0);
  EXPECT_NEAR(walk.Next(0).Ms, 107.143, 0.0002);
  EXPECT_NEAR(NoteMs(480, 140), 107.143, 0.0002);
}

TEST_F(NoteRenderTest, LastNoteOverlapIsLimitedToItsOwnLengthPastThePreutterance) {
  // A sixteenth at 120 (125 ms) with nothing after it: an overlap of 300
  // against a pre-utterance of 50 reaches past the note's end and is cut
  // to the note's length plus the pre-utterance.
  NoteSequence song = Song({{"a", 480, Data("50:300")}});
  NoteRenderWalker walk(song, inputs_, 0);
  NoteRenderParams p = walk.Next(0);
  EXPECT_FLOAT_EQ(p.Ms, 125);
  EXPECT_FLOAT_EQ(p.Pre, 50);
  EXPECT_FLOAT_EQ(p.Ovl, 175);
}

TEST_F(NoteRenderTest, TempoOfEarlierNotesCarriesIntoTheRange) {
  NoteSequence song = Song({{"a", 1920, Data("0:0", "", "tempo=60.00")},
                            {"i", 1920, Data("0:0")},
                            {"u", 1920, Data("0:0")}});
  NoteRenderWalker walk(song, inputs_, 2);
  NoteRenderParams p = walk.Next(2);
  EXPECT_FLOAT_EQ(p.Tempo, 60);
  EXPECT_FLOAT_EQ(p.Ms, 1000);
  EXPECT_EQ(p.LengthSpec, "480@60.00+.0");
}

TEST_F(NoteRenderTest, FlagsEnvelopeAndNoteNames) {
  inputs_.Flags = "e";
  NoteSequence song = Song({{"a", 1920, Data("0:0", "g-5 E", "env=0 5 35 0 100 100 0 %")},
                            {"a", 1920, Data("20:12.5", "", "env=0 5 35 0 100 100 0 %")}},
                           1);
  EditorSettings().SharpFlat = "\xE2\x99\xAF";
  NoteRenderWalker walk(song, inputs_, 0);
  NoteRenderParams p = walk.Next(0);
  EXPECT_EQ(p.Flags, "g-5/E/e");
  EXPECT_EQ(p.Envelope, "0 5 35 0 100 100 0 0");
  EXPECT_EQ(p.NoteName, "C#1");
  EXPECT_EQ(p.CacheNoteName, "C\xE2\x99\xAF" "1");
  NoteRenderParams q = walk.Next(1);
  EXPECT_EQ(q.Envelope, "0 5 35 0 100 100 0 12.5");

  // The resampler always gets "#" and "b"; the cache name keeps the setting's sign.
  struct Case { const char* sharp_flat; const char* name; const char* cache_name; };
  for (auto c : {Case{"#", "C#1", "C#1"}, Case{"\xE2\x99\xAF", "C#1", "C\xE2\x99\xAF" "1"},
                 Case{"b", "Db1", "Db1"}, Case{"\xE2\x99\xAD", "Db1", "D\xE2\x99\xAD" "1"}}) {
    EditorSettings().SharpFlat = c.sharp_flat;
    NoteRenderWalker w(song, inputs_, 0);
    NoteRenderParams n = w.Next(0);
    EXPECT_EQ(n.NoteName, c.name) << c.sharp_flat;
    EXPECT_EQ(n.CacheNoteName, c.cache_name) << c.sharp_flat;
  }
}

TEST_F(NoteRenderTest, AnEmptyEnvelopeItemReachesTheWaveToolAsZeroInItsPlace) {
  // The song keeps the envelope as it was read; the tools get an item for
  // every place, 0 for an empty one, so no later item moves up. Empty items
  // at the end are items the envelope lacks. A long note: nothing is fitted.
  struct Case {
    const char* env;
    const char* sent;
  } cases[] = {
      {"0 5  0 100 100 0", "0 5 0 0 100 100 0"},
      {" 5 35 0 100 100 0", "0 5 35 0 100 100 0"},  // a leading one: fitting would trim it
      {"0 5 35 0 100  0 % 10  50", "0 5 35 0 100 0 0 0 10 0 50"},
      {"0 5 35 0 100 100 0 % 10 10 ", "0 5 35 0 100 100 0 0 10 10"},  // v5 stays absent
      {"0 5 35 0 100 100 0", "0 5 35 0 100 100 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    const std::string data = Data("0:0", "", std::string("env=") + c.env);
    NoteSequence song = Song({{"a", 1920, data}});
    NoteRenderWalker walk(song, inputs_, 0);
    const NoteRenderParams p = walk.Next(0);
    EXPECT_EQ(p.Envelope, c.sent);
    EXPECT_EQ(song.Datas[0], data);
    std::vector<std::string> program = JoinArgsProgram(p, "o", "i", inputs_.VoiceDir);
    program.erase(program.begin(), program.begin() + 4);
    EXPECT_EQ(JoinText(program, " "), c.sent);
  }
}

TEST_F(NoteRenderTest, RestsAndArgumentLists) {
  NoteSequence song = Song({{"R", 960, Data("")}, {"a", 1920, Data("0:0")}});
  NoteRenderWalker walk(song, inputs_, 0);
  NoteRenderParams rest = walk.Next(0);
  EXPECT_TRUE(rest.IsRest);
  EXPECT_EQ(rest.LengthSpec, "240@120.00+.0");
  auto lib = JoinArgsLibrary(rest, "out.wav", "", inputs_.VoiceDir);
  ASSERT_EQ(lib.size(), 15u);
  EXPECT_EQ(lib[1], "/nonexistent/voice\\R.wav");
  EXPECT_EQ(lib[11], "0");
  EXPECT_EQ(lib[12], "");
  EXPECT_EQ(JoinArgsProgram(rest, "o", "", inputs_.VoiceDir).size(), 6u);

  NoteRenderParams p = walk.Next(1);
  EXPECT_EQ(p.BendHead, "!120");
  EXPECT_EQ(p.BendData, "AA#2#");
  auto args = ResampleArgs(p, "in.wav", "out.wav", true);
  ASSERT_EQ(args.size(), 13u);
  EXPECT_EQ(args[3], "100");
  EXPECT_EQ(args[6], "550.0");
  EXPECT_EQ(ResampleArgs(p, "in.wav", "out.wav", false)[6], "550");
  auto join = JoinArgsLibrary(p, "out.wav", "in.wav", inputs_.VoiceDir);
  EXPECT_EQ(join[2], "0");
  EXPECT_EQ(join[4], "0");
  EXPECT_EQ(join[11], "");
}

TEST_F(NoteRenderTest, ExpressionAndMode2PitchesAreUsedOnce) {
  EditorSettings().Mode2 = true;
  NoteSequence song = Song({{"a", 1920, Data("0:0", "", "pitches=0Q120 10 20\\nexpression=100 90")}});
  NoteRenderWalker walk(song, inputs_, 0);
  NoteRenderParams p = walk.Next(0);
  EXPECT_FALSE(p.PitchText.empty());
  EXPECT_FALSE(p.ExpressionCode.empty());
  EXPECT_EQ(GetNoteOption(song.Datas[0], "pitches"), "");
  EXPECT_EQ(GetNoteOption(song.Datas[0], "expression"), "");
}

}  // namespace
}  // namespace nesk
