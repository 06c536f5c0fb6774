/*
 * Checks the piano roll's note pass and grid pass through the display lists they return and the
 * values they write back. A note test draws a song through a Pass, then reads the frame, the note
 * boxes in its layout and the scroll maxima left in its view. Layout and view outlive a draw, so a
 * second draw on the same Pass starts from what the first left, and some tests count on that. Grid
 * tests hand DrawRollGrid a view directly. In these views a quarter note is 1920 length units and
 * 960 twips wide, and a row is 210 twips high.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "canvas/DisplayList.h"
#include "pianoroll/RollDrawing.h"
#include "roll_test_util.h"
#include "services/EditorSettings.h"

using namespace nesk;
using nesk::rolltest::N;
using nesk::rolltest::RollPass;
using nesk::rolltest::StandardView;
using nesk::rolltest::DumpLines;
using nesk::rolltest::Song;
using nesk::rolltest::WithOptions;

namespace {

struct Pass : RollPass {
  NotesFrame Notes(const NoteSequence& s, float tempo = 120, int32_t playPos = 0,
                   int32_t playStart = 0) {
    return Draw(RollSong{s, tempo, playPos, playStart});
  }
};

// The lines of a dump that begin with the prefix.
std::vector<std::string> Lines(const canvas::DisplayList& list, const std::string& prefix) {
  // The search is tied to position 0, so a match further along a line does not count. An empty
  // prefix keeps the whole dump, which the grid tests use to check lines by index.
  std::vector<std::string> out;
  for (const std::string& line : DumpLines(list))
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

}  // namespace

TEST(NoteLayout, WidthsLeftsAndHiddenNotes) {
  struct Case {
    int32_t length;
    // From 60 units up the box is half the length plus 15 twips: 1920 / 2 + 15 = 975. The two
    // shortest lengths share a width of 20.
    float width;
  } cases[] = {{30, 20}, {40, 20}, {45, 30}, {60, 45}, {1920, 975}, {480, 255}};
  for (const Case& c : cases) {
    Pass p;
    NoteSequence s = Song({{50, c.length, "あ", ""}});
    p.Notes(s);
    EXPECT_EQ(p.layout.NoteLayout[0].width, c.width) << c.length;
    EXPECT_EQ(p.layout.NoteLayout[0].left, 0) << c.length;
    EXPECT_EQ(p.layout.NoteLayout[0].height, 225) << c.length;
    EXPECT_EQ(p.layout.NoteLayout[0].top, (84 - 50 - 28) * 210) << c.length;
    EXPECT_EQ(p.layout.NoteLayout[0].noteTempo, 120) << c.length;
  }
}

TEST(NoteLayout, ScrolledOffNotesKeepTheirOldWidth) {
  Pass p;
  // At scroll value 1 note 83 has the top row, so the first draw places the three notes normally,
  // 960 twips apart.
  NoteSequence s = Song({{60, 1920, "a", ""}, {60, 1920, "b", ""}, {83, 1920, "c", ""}});
  p.view.VScroll1.Value = 1;
  p.Notes(s);
  EXPECT_EQ(p.layout.NoteLayout[1].left, 960);
  EXPECT_EQ(p.layout.NoteLayout[2].left, 1920);
  p.view.VScroll1.Value = 2;  // note 83's row now lies above the roll's top edge
  p.Notes(s);
  // A hidden note is parked left of the view by its own width, here 1920 / 2 + 15 = 975. A note
  // that lies left of the view gets 60 twips more, as the checks below show.
  EXPECT_EQ(p.layout.NoteLayout[2].left, -975);
  EXPECT_EQ(p.layout.NoteLayout[1].left, 960);
  p.view.HScroll1.Value = 2;  // the view starts at 3840: notes 0 and 1 lie left of it
  p.Notes(s);
  EXPECT_EQ(p.layout.NoteLayout[0].left, -975 - 60);
  EXPECT_EQ(p.layout.NoteLayout[1].left, -975 - 60);
  EXPECT_EQ(p.layout.NoteLayout[1].top, (84 - 60 - 2) * 210);  // kept from before
  // Note 2 starts exactly at 3840, so sideways it would be in view at 0; it stays parked because
  // its row is still hidden.
  EXPECT_EQ(p.layout.NoteLayout[2].left, -975);
}

TEST(NotePass, EmptySong) {
  Pass p;
  NoteSequence s;
  const NotesFrame f = p.Notes(s);
  EXPECT_EQ(f.selectionStatus, "0.000000 sec");
  EXPECT_EQ(p.view.TotalTicks, 0);
  EXPECT_EQ(p.view.HScroll1.Max, 32);
  EXPECT_TRUE(f.roll.empty());
  // Even an empty song leaves one layout entry, so the size of NoteLayout is not the note count.
  EXPECT_EQ(p.layout.NoteLayout.size(), 1u);
  EXPECT_EQ(canvas::DumpDisplayList(f.ruler), "fill 0 210 8895 150 #FFFFFF\n");
}

TEST(NotePass, SelectedSecondsAndScrollMaximum) {
  struct Case {
    int32_t selStart, selEnd;
    const char* status;
  } cases[] = {
      {1, 2, "1.000000 sec"},  // two quarter notes at 120
      {2, 1, "1.000000 sec"},  // either order
      {0, 0, "0.250000 sec"},  // an eighth note
      {4, 4, "0.000000 sec"},  // nothing selected
  };
  for (const Case& c : cases) {
    Pass p;
    NoteSequence s = Song({{60, 960, "a", ""}, {60, 1920, "b", ""}, {62, 1920, "c", ""},
                           {62, 960 * 40, "d", ""}},
                          c.selStart, c.selEnd);
    const NotesFrame f = p.Notes(s);
    EXPECT_EQ(f.selectionStatus, c.status);
    // 960 + 1920 + 1920 + 38400 = 43200 units. In the sum below, (43200 - 17280) / 1920 is 13.5
    // and counts as 14, so a plain cut to 13 would fail here.
    EXPECT_EQ(p.view.TotalTicks, 960 * 45);
    // whole((43200 - 8640 * 2) / 1920) + 32 = 14 + 32.
    EXPECT_EQ(p.view.HScroll1.Max, 46);
  }
}

TEST(NotePass, TempoMarksAndTheTempoAtTheLeftEdge) {
  Pass p;
  NoteSequence s = Song({{50, 1920, "a", ""},
                         {50, 1920, "b", WithOptions("tempo=0")},
                         {50, 1920, "c", WithOptions("tempo=150.5")}},
                        1, 1);
  const NotesFrame f = p.Notes(s, 100);
  // The song's own tempo of 100 stands in blue at the left edge, and notes with a tempo option get
  // a red mark at their start. An option of 0 is drawn and timed as 120.
  EXPECT_EQ(Lines(f.ruler, "text"),
            (std::vector<std::string>{"text 0 180 #0000FF \"100.00\"",
                                      "text 960 180 #FF0000 \"120.00\"",
                                      "text 1920 180 #FF0000 \"150.50\""}));
  EXPECT_EQ(p.layout.NoteLayout[1].noteTempo, 120);
  EXPECT_EQ(f.selectionStatus, "0.500000 sec");  // timed at 120
}

TEST(NotePass, PlayingNoteIsYellowAndCarriesThePlayLine) {
  Pass p;
  // Quarter notes at 120 last 500 ms; the first played note starts at its
  // stored pre-utterance.
  NoteSequence s = Song({{50, 1920, "a", ""}, {50, 1920, "b", ""}, {50, 1920, "R", ""}});
  // The first draw creates the layout entries; only then can a pre-utterance be stored for note 1
  // and be used by the next draw.
  p.Notes(s);
  p.layout.NoteLayout[1].preutterance = 100;
  NotesFrame f = p.Notes(s, 120, 300, 1);
  EXPECT_TRUE(f.playLineShown);
  // Of the 300 ms played, 100 are the pre-utterance, which leaves 200 ms inside note 1. At 960
  // twips for 500 ms, that is 1.92 twips a millisecond, so the line stands 384 twips after the
  // note's start at 960.
  EXPECT_DOUBLE_EQ(f.playLineX, 960 + 1.92 * 200);
  EXPECT_EQ(Lines(f.roll, "fill")[1], "fill 960 1260 960 210 #FFFF00");
  EXPECT_EQ(Lines(f.roll, "fill")[0], "fill 0 1260 960 210 #00C0FF");
  EXPECT_EQ(p.view.PlayFollowNote, -1);

  // The playing note reaching past the right edge is followed.
  p.view.RollWidth = 1500;
  f = p.Notes(s, 120, 300, 1);
  // The note's end decides, not the play line: the line at 1344 is still inside 1500, but the box
  // ends at 960 + 975 = 1935.
  EXPECT_EQ(p.view.PlayFollowNote, 1);
  // A note being played outside the view is followed; no line is shown.
  f = p.Notes(s, 120, 700, 1);
  // Note 1 is over after 100 + 500 = 600 ms, so at 700 ms note 2 sounds, and it starts at 1920,
  // beyond the width of 1500.
  EXPECT_EQ(p.view.PlayFollowNote, 2);
  EXPECT_FALSE(f.playLineShown);
  // Not playing: nothing is followed.
  f = p.Notes(s, 120, 0, 0);
  EXPECT_EQ(p.view.PlayFollowNote, -1);
}

TEST(GridPass, MeasureLinesAndNumbers) {
  struct Case {
    int32_t hscroll;
    int16_t beats;
    // One scroll step is one beat. At scroll 6 with four beats, measure 2 begins at beat 8, two
    // beats in, at x 1920. A number starts 120 twips left of its line, except at the view's left
    // edge, where it starts at -45.
    std::vector<std::string> numbers;
    std::string firstMeasureLine;
  } cases[] = {
      {0, 4, {"text -45 15 #000000 \" 0\"", "text 3720 15 #000000 \" 1\"",
              "text 7560 15 #000000 \" 2\""}, "line 0 0 0 5295 #FF40FF"},
      {6, 4, {"text 1800 15 #000000 \" 2\"", "text 5640 15 #000000 \" 3\""},
       "line 1920 0 1920 5295 #FF40FF"},
      {0, 3, {"text -45 15 #000000 \" 0\"", "text 2760 15 #000000 \" 1\"",
              "text 5640 15 #000000 \" 2\"", "text 8520 15 #000000 \" 3\""},
       "line 0 0 0 5295 #FF40FF"},
  };
  for (const Case& c : cases) {
    RollView v = StandardView();
    v.HScroll1 = {c.hscroll, 0, 40};
    v.BeatsPerMeasure = c.beats;
    EditorSettingsData colours;
    const GridFrame f = DrawRollGrid(v, colours);
    EXPECT_EQ(Lines(f.ruler, "text"), c.numbers) << c.hscroll;
    std::vector<std::string> beatLines;
    // Beat lines run from y 0 to 5295. Row lines may contain a 0 too, but they lie on multiples of
    // 210 and so never at 5295; both tests together keep only the beat lines.
    for (const std::string& l : Lines(f.roll, "line"))
      if (l.find(" 0 ") != std::string::npos && l.find(" 5295 ") != std::string::npos)
        beatLines.push_back(l);
    ASSERT_EQ(beatLines.size(), 10u) << c.hscroll;  // n = whole(8640 / 960) = 9
    std::string firstMeasure;
    for (const std::string& l : beatLines)
      if (l.find("#FF40FF") != std::string::npos) {
        firstMeasure = l;
        break;
      }
    EXPECT_EQ(firstMeasure, c.firstMeasureLine) << c.hscroll;
  }
}

TEST(GridPass, ScrollMaximaRowsAndOctaveNames) {
  RollView v = StandardView();
  v.VScroll1 = {1, 1, 99};
  v.TotalTicks = 1920 * 20;
  EditorSettingsData colours;
  const GridFrame f = DrawRollGrid(v, colours);
  // DrawRollGrid writes both maxima into the view it is given. 12555 / 210 is 59.8 and becomes 60,
  // so the result is rounded, not cut.
  EXPECT_EQ(v.VScroll1.Max, 60);  // whole((85 * 210 - 5295) / 210)
  EXPECT_EQ(v.HScroll1.Max, 43);  // whole((38400 - 17280) / 1920 + 32)
  // Rows 0 .. whole(5295 / 210 + 1) = 26: row 0 (C8) lies above the view.
  EXPECT_EQ(Lines(f.keyboard, "text"),
            (std::vector<std::string>{"text 1005 -210 #000000 \"C8\"",
                                      "text 1005 2310 #000000 \"C7\"",
                                      "text 1005 4830 #000000 \"C6\""}));
  // Row 1 (B): a white key under a white key; row 2 (A#): a black key.
  const std::vector<std::string> kb = Lines(f.keyboard, "");
  EXPECT_EQ(kb[0], "fill 0 0 1320 5295 #FFFFFF");
  EXPECT_EQ(kb[2], "line 0 0 1320 0 #404040");
  // The black key of row 2 covers only the left 660 twips. The border between its white neighbours
  // runs on from there at the middle of the row, 210 + 105 = 315.
  EXPECT_EQ(kb[3], "line 660 315 1320 315 #404040");
  EXPECT_EQ(kb[4], "fill 0 210 660 210 #404040");
  const std::vector<std::string> roll = Lines(f.roll, "");
  // A row's fill starts 15 twips below the row's top and is 195 high, which leaves the line
  // between rows uncovered. Row 0 has its top at -210, hence -195.
  EXPECT_EQ(roll[0], "fill 0 -195 8640 195 #FFFFFF");
  EXPECT_EQ(roll[1], "line 0 0 8640 0 #000000");  // under C8
  EXPECT_EQ(roll[3], "line 0 210 8640 210 #808080");
  EXPECT_EQ(roll[4], "fill 0 225 8640 195 #E0E0E0");
}

TEST(GridPass, TheLastRowPaintedIsRow85) {
  RollView v = StandardView();
  v.VScroll1 = {60, 1, 60};
  EditorSettingsData colours;
  const GridFrame f = DrawRollGrid(v, colours);
  // The view's scroll value is 60 and painting begins one row above it, at row 59; 26 rows further
  // on is row 85.
  const std::vector<std::string> lines = Lines(f.roll, "line 0 ");
  // Rows 59 .. 85: the row under 85 is drawn at y (85 - 60 + 1) * 210.
  EXPECT_EQ(Lines(f.keyboard, "text").back(), "text 1005 5040 #000000 \"C1\"");
  bool found = false;
  for (const std::string& l : lines) found |= l == "line 0 5460 8640 5460 #808080";
  EXPECT_TRUE(found);
}

TEST(KeyLabel, ShowsTheNameOverTheKeyOrHides) {
  RollView v = StandardView();
  canvas::FixedTextMeasure m(120, 180);
  struct Case {
    int16_t row;
    // KeyLabelRow counts notes upwards from the bottom, unlike the grid's rows: 36 is C4, at (84 -
    // 36 - 28) * 210 = 4200. 85 and -1 lie just outside 0 to 84 and give the hidden default
    // record. Both labels end at x 1320, the keyboard's right edge.
    KeyLabelRec label;
  } cases[] = {
      {36, {true, 1005, (84 - 36 - 28) * 210, 315, "C4"}},
      {85, {}},
      {-1, {}},
      {37, {true, 960, (84 - 37 - 28) * 210, 360, "C#4"}},
  };
  for (const Case& c : cases) {
    v.KeyLabelRow = c.row;
    EXPECT_EQ(ShowKeyLabel(v, m), c.label) << c.row;
  }
}

// The whole picture of a small song: five notes with a rest, a selection of
// two notes and a label, compared with a stored dump.
TEST(RollFrame, FiveNoteSongMatchesTheStoredDump) {
  Pass p;
  p.view.RollWidth = 6000;
  p.view.RollHeight = 2520;
  p.view.KeyboardHeight = 2520;
  p.view.RulerWidth = 6255;
  p.view.VScroll1 = {38, 1, 99};
  NoteSequence s = Song({{36, 1920, "さ", ""},
                         {38, 960, "く", WithOptions("label=Aメロ")},
                         {40, 960, "ら", ""},
                         {36, 1920, "R", ""},
                         {43, 3840, "さ", WithOptions("tempo=140")}},
                        1, 3);
  // Both passes work on the same view. In the dump the grid's lists come before the notes' lists
  // for the roll and the ruler, so that order is part of the stored text.
  const GridFrame g = DrawRollGrid(p.view, p.colours);
  const NotesFrame n = p.Notes(s);
  std::string dump = "[roll]\n" + canvas::DumpDisplayList(g.roll) + canvas::DumpDisplayList(n.roll) +
                     "[keyboard]\n" + canvas::DumpDisplayList(g.keyboard) + "[ruler]\n" +
                     canvas::DumpDisplayList(g.ruler) + canvas::DumpDisplayList(n.ruler) +
                     "[status]\n" + n.selectionStatus + "\n";
  const std::string path = std::string(NESK_TEST_DATA) + "/pianoroll/five_notes.txt";
  // With the variable set to any value, the stored dump is replaced first and then read back, so
  // that run compares the picture with itself. The temporary stream closes at the end of the
  // statement, before the file is opened for reading. Without a stored file the wanted text is
  // empty and the check fails.
  if (getenv("NESK_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << dump;
  std::ifstream in(path, std::ios::binary);
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(dump, want.str());
}
