// Navigation, the view switches and the lyric search, run by name on the
// model with the fake window and user.
#include <gtest/gtest.h>

#include <filesystem>

#include "mainwindow/Navigation.h"
#include "model_fixture.h"
#include "song_words.h"
#include "pianoroll/RollScroll.h"
#include "songdata/ProjectFile.h"

namespace nesk::test {
namespace {

class NavigationTest : public ModelTest {
 protected:
  void SetSong(const std::vector<std::string>& words) {
    FillSong(M().Song(), words, 1920, 36);
    RollView& v = M().Roll().View;
    v.RollWidth = 6000;
    v.HScroll1.SetMax(1000);
    M().DrawRollGrid();
    M().RedrawNotes();  // the layout as the note pass leaves it
  }
  void Select(int32_t i) { M().Song().SelStart = M().Song().SelEnd = i; }
};

TEST_F(NavigationTest, NextAndPreviousSungNote) {
  SetSong({"R", "a", "R", "b", "R"});
  Select(3);
  ASSERT_TRUE(M().Trigger("mnNoteNext"));  // only rests follow: nothing
  EXPECT_EQ(M().Song().SelStart, 3);
  ASSERT_TRUE(M().Trigger("mnNoteBack"));
  EXPECT_EQ(M().Song().SelStart, 1);
  EXPECT_EQ(M().ActiveNote(), 1);
  ASSERT_TRUE(M().Trigger("mnNoteBack"));  // only a rest before: nothing
  EXPECT_EQ(M().Song().SelStart, 1);
  ASSERT_TRUE(M().Trigger("mnNoteNext"));
  EXPECT_EQ(M().Song().SelStart, 3);
  Select(5);  // nothing selected
  ASSERT_TRUE(M().Trigger("mnNoteNext"));
  EXPECT_EQ(M().Song().SelStart, 5);

  // A note ending beyond the roll: it is brought to the right edge.
  SetSong({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"});
  ASSERT_EQ(M().Roll().View.HScroll1.Value, 0);
  Select(5);
  ASSERT_TRUE(M().Trigger("mnNoteNext"));
  EXPECT_EQ(M().Song().SelStart, 6);
  EXPECT_EQ(M().Roll().View.HScroll1.Value, 2);  // ceil((7 * 1920 - (6000 - 255) * 2) / 1920)
  ASSERT_TRUE(M().Trigger("mnNoteNext"));        // already in view: no scroll
  EXPECT_EQ(M().Roll().View.HScroll1.Value, 2);

  ASSERT_TRUE(M().Trigger("mnSelectNotes"));
  EXPECT_EQ(M().Song().SelStart, 0);
  EXPECT_EQ(M().Song().SelEnd, 11);
}

TEST_F(NavigationTest, ScrollOperations) {
  SetSong({"a", "b", "c", "d"});
  RollView& v = M().Roll().View;
  struct Case {
    double margin;
    int32_t value;
  };
  for (const Case& c : {Case{0.5, 3}, Case{0, 3}, Case{1.5, 1}, Case{1, 2}}) {
    ScrollToNote(v, M().Song(), 3, c.margin);
    EXPECT_EQ(v.HScroll1.Value, c.value) << c.margin;
  }
  ScrollToNote(v, M().Song(), 0);
  EXPECT_EQ(v.HScroll1.Value, 0);
  NoteToRightEdge(v, M().Song(), 0);
  EXPECT_EQ(v.HScroll1.Value, 0);
  EXPECT_TRUE(IsNoteVisible(v, M().Roll().Layout, 1));
  EXPECT_FALSE(IsNoteVisible(v, M().Roll().Layout, 4));
}

// The selection's start and end items of the menu and their twins in the
// ruler popup scroll alike.
TEST_F(NavigationTest, SelectionStartAndEndItemsAndTheirRulerTwins) {
  struct Case {
    const char* item;
    int32_t value;
  };
  // Selection 9-10 of twelve 1920-unit notes in a 6000-twip roll.
  for (const Case& c : {Case{"mnNoteSelectTop", 8}, Case{"mnNoteSelectTop2", 8}, Case{"mnNoteSelectEnd", 6},
                        Case{"mnNoteSelectEnd2", 6}}) {
    SetSong({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"});
    M().Song().SelStart = 9;
    M().Song().SelEnd = 10;
    ASSERT_TRUE(M().Trigger(c.item));
    EXPECT_EQ(M().Roll().View.HScroll1.Value, c.value) << c.item;
  }
}

TEST_F(NavigationTest, ZoomRowsAndViewSwitches) {
  RollView& v = M().Roll().View;
  v.Zoom = 2;
  ASSERT_TRUE(M().Trigger("mnZoomIn"));
  EXPECT_EQ(v.Zoom, 1.0f);
  ASSERT_TRUE(M().Trigger("mnZoomIn"));
  EXPECT_EQ(v.Zoom, 0.5f);
  EXPECT_FALSE(M().Commands().Enabled("mnZoomIn"));
  EXPECT_FALSE(M().Commands().Enabled("cmdZoomIn"));
  EXPECT_FALSE(M().Trigger("mnZoomIn"));
  for (float want : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f}) {
    ASSERT_TRUE(M().Trigger("mnZoomOut"));
    EXPECT_EQ(v.Zoom, want);
    EXPECT_TRUE(M().Commands().Enabled("mnZoomIn"));
  }
  EXPECT_FALSE(M().Commands().Enabled("mnZoomOut"));

  v.RowHeight = 210;
  for (int k = 0; k < 6; ++k) M().Trigger("mnHeightLarge");
  EXPECT_EQ(v.RowHeight, 360);
  for (int k = 0; k < 9; ++k) M().Trigger("mnHeightSmall");
  EXPECT_EQ(v.RowHeight, 150);

  // F4 twice returns the curve view to where it was.
  const bool curve = M().Commands().Checked("mnShowCurve");
  ASSERT_TRUE(M().Trigger("mnShowCurve"));
  EXPECT_NE(M().Commands().Checked("chkCurve"), curve);
  EXPECT_EQ(M().Roll().View.ShowCurve, !curve);
  ASSERT_TRUE(M().Trigger("mnShowCurve"));
  EXPECT_EQ(M().Commands().Checked("chkCurve"), curve);
  EXPECT_EQ(M().Commands().Checked("mnShowCurve"), curve);
}

// The quantize box's entry is the unit a drawn note's length snaps to
// (Int(width x zoom / unit) x unit, at least 60).
TEST_F(NavigationTest, TheQuantizeBoxSetsTheUnitADrawnNoteSnapsTo) {
  EXPECT_EQ(M().View().QuantizeIndex, 2);
  EXPECT_EQ(M().View().Quantize, 240);
  ASSERT_EQ(QuantizeChoices().size(), 10u);
  EXPECT_EQ(QuantizeChoices()[6].Text, "L8  8分音符");
  EXPECT_EQ(QuantizeChoices()[9].Text, "（なし）");
  struct Case {
    int32_t entry;
    int32_t unit;
    int32_t length;  // of a note drawn 701 twips (1,402 units) wide
  } cases[] = {
      {2, 240, 1200}, {0, 120, 1320}, {6, 960, 960}, {8, 1920, 60}, {9, 4, 1400}, {10, 4, 1400}, {-1, 4, 1400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    SetSong({"a"});
    M().Trigger("cmbQuntize", c.entry);
    EXPECT_EQ(M().View().Quantize, c.unit);
    ASSERT_TRUE(M().Trigger("optMode", 1));
    const NoteLayoutRec& last = M().Roll().Layout.NoteLayout[0];
    canvas::PointerEvent e;
    e.button = canvas::kButtonLeft;
    // The box starts at the song's end, wherever right of it the press is.
    e.x = last.left + last.width + 60;
    e.y = last.top;
    M().RollPress(e);
    e.x = last.left + last.width + 701;
    M().RollMove(e);
    M().RollRelease(e);
    ASSERT_EQ(M().Song().NoteCount(), 2);
    EXPECT_EQ(M().Song().Lengs[1], c.length);
  }
}

TEST_F(NavigationTest, DrawModeNoteLengthAndMultiMovePanel) {
  ASSERT_TRUE(M().Trigger("optMode", 1));
  EXPECT_TRUE(M().Roll().View.DrawMode);
  EXPECT_EQ(View().listIndexes["optMode"], 1);
  EXPECT_EQ(View().lastFocus, "Picture2");
  EXPECT_TRUE(IsDrawMode(M().Roll().View, 0));
  ASSERT_TRUE(M().Trigger("optMode", 0));
  EXPECT_FALSE(M().Roll().View.DrawMode);

  // Combo1's entry gives the length of new notes (and of a typed lyric without one).
  const std::pair<int32_t, int32_t> lengths[] = {{0, 3840}, {4, 960}, {10, 120}, {11, 120}, {-1, 120}};
  for (const auto& [entry, length] : lengths) {
    SCOPED_TRACE(entry);
    M().Trigger("Combo1", entry);
    EXPECT_EQ(M().View().DefaultLength, length);
    EXPECT_EQ(M().DefaultLength(), length);
  }
  EXPECT_EQ(NoteLengthChoices()[0].Text, "L2  ２分音符");
  EXPECT_EQ(NoteLengthChoices()[5].Text, "L12 ３連８分");

  // Panel 4 switches the multi-move mode; the other panels do nothing.
  EditorSettings().MultiMove = true;
  View().panels.clear();
  M().Trigger("StatusBar1", 3);
  EXPECT_TRUE(EditorSettings().MultiMove);
  EXPECT_TRUE(View().panels.empty());
  M().Trigger("StatusBar1", 4);
  EXPECT_FALSE(EditorSettings().MultiMove);
  EXPECT_EQ(View().panels[4], "");
  M().Trigger("StatusBar1", 4);
  EXPECT_TRUE(EditorSettings().MultiMove);
  EXPECT_EQ(View().panels[4], "M");
}

TEST_F(NavigationTest, Mode2TurnsTheCurveViewOnAndShiftEmptiesTheCache) {
  std::filesystem::create_directories(In("c"));
  WriteBytes(In("c/0_a_C4_480.wav"), "x");
  WriteBytes(In("c/keep.wav"), "x");
  M().Project().CacheDir = In("c");
  M().Commands().SetChecked("chkCurve", false);
  M().Commands().SetChecked("chkAutoPitchMode2", false);
  ASSERT_TRUE(M().Trigger("chkAutoPitchMode2"));
  EXPECT_TRUE(EditorSettings().Mode2);
  EXPECT_TRUE(M().Commands().Checked("chkCurve"));
  EXPECT_TRUE(std::filesystem::exists(In("c/0_a_C4_480.wav")));
  ASSERT_TRUE(M().Trigger("chkAutoPitchMode2"));  // off: the curve view stays
  EXPECT_FALSE(EditorSettings().Mode2);
  EXPECT_TRUE(M().Commands().Checked("chkCurve"));
  View().shift = true;
  ASSERT_TRUE(M().Trigger("chkAutoPitchMode2"));
  EXPECT_FALSE(std::filesystem::exists(In("c/0_a_C4_480.wav")));
  EXPECT_TRUE(std::filesystem::exists(In("c/keep.wav")));
}

// Opening a project sets the Mode2 box as code: the controls and the curve
// view follow, nothing is redrawn and the cache stays.
TEST_F(NavigationTest, OpeningAProjectSetsTheMode2BoxWithoutRedrawOrCacheLoss) {
  std::filesystem::create_directories(In("c"));
  WriteBytes(In("c/0_a_C4_480.wav"), "x");
  ProjectSettings settings;
  settings.Mode2 = true;
  settings.CacheDir = In("c");
  NoteSequence song;
  song.Words = {"a"};
  song.Notes = {36};
  song.Lengs = {480};
  song.Datas = {""};
  WriteProjectFile(In("m2.nks"), settings, song);
  M().Commands().SetChecked("chkCurve", false);
  M().Commands().SetChecked("chkAutoPitchMode2", false);
  EditorSettings().Mode2 = false;
  View().shift = true;  // not a click: Shift changes nothing
  Ui().openAnswers = {In("m2.nks")};
  ASSERT_TRUE(M().Trigger("mnOpen"));
  ASSERT_EQ(M().Song().NoteCount(), 1);
  EXPECT_TRUE(EditorSettings().Mode2);
  EXPECT_TRUE(M().Commands().Checked("chkAutoPitchMode2"));
  EXPECT_TRUE(M().Commands().Checked("chkCurve"));
  EXPECT_TRUE(M().Commands().Checked("mnShowCurve"));
  EXPECT_TRUE(M().Roll().View.ShowCurve);
  EXPECT_TRUE(View().visible["chkTraceMode"]);
  EXPECT_TRUE(View().visible["mnNoteDefaultPitch"]);
  EXPECT_TRUE(std::filesystem::exists(In("c/0_a_C4_480.wav")));
  EXPECT_FALSE(M().SuppressClickEvents);

  // Unchanged state: the controls still follow it.
  View().visible.clear();
  SetMode2Box(M(), true);
  EXPECT_TRUE(View().visible["chkTraceMode"]);
  // Off: hidden, the curve view stays.
  SetMode2Box(M(), false);
  EXPECT_FALSE(EditorSettings().Mode2);
  EXPECT_FALSE(View().visible["chkTraceMode"]);
  EXPECT_TRUE(M().Roll().View.ShowCurve);
  EXPECT_TRUE(std::filesystem::exists(In("c/0_a_C4_480.wav")));
}

TEST_F(NavigationTest, LyricSearch) {
  SetSong({"ka", "a", "KA", "R", "きゃ", "takai"});
  struct Step {
    const char* command;
    std::string text;
    int32_t selected;  // -1: not found (selection stays)
  };
  const Step steps[] = {
      {"mnSearch", "ka", 2},      // nothing selected: starts at note 1
      {"mnSearch", "ka", 5},      // in the middle of a lyric
      {"mnSearch", "ka", -1},     // no wrap
      {"mnSearchRev", "KA", 2},   //
      {"mnSearchRev", "ka", 0},   //
      {"mnSearchRev", "ka", -1},  //
      {"mnSearch", "キャ", 4},    // hiragana and katakana are one
      {"mnSearch", "ｋａ", 5},    // full width is one with half width
  };
  Select(6);
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.command) + " " + s.text);
    const int32_t before = M().Song().SelStart;
    M().SetEntryLineText(s.text);
    Ui().messages.clear();
    ASSERT_TRUE(M().Trigger(s.command));
    if (s.selected < 0) {
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(Ui().messages[0].text, GetMessageText("見つかりませんでした。"));
      EXPECT_EQ(M().Song().SelStart, before);
    } else {
      EXPECT_TRUE(Ui().messages.empty());
      EXPECT_EQ(M().Song().SelStart, s.selected);
      EXPECT_EQ(M().Song().SelEnd, s.selected);
    }
  }
  // Backward with nothing selected finds nothing at once.
  Select(6);
  M().SetEntryLineText("ka");
  ASSERT_TRUE(M().Trigger("mnSearchRev"));
  EXPECT_EQ(Ui().messages.back().text, GetMessageText("見つかりませんでした。"));
  // An empty line only takes the focus.
  M().SetEntryLineText("");
  ASSERT_TRUE(M().Trigger("mnSearch"));
  EXPECT_EQ(View().lastFocus, "Text2");
  // The found note's start lies half to one and a half quarter notes in.
  M().Roll().View.HScroll1.SetValue(3);
  Select(3);
  M().SetEntryLineText("ka");
  ASSERT_TRUE(M().Trigger("mnSearchRev"));
  EXPECT_EQ(M().Song().SelStart, 2);
  EXPECT_EQ(M().Roll().View.HScroll1.Value, 1);  // Int(2 - 0.5)
}

}  // namespace
}  // namespace nesk::test
