// Mouse gestures on the roll as scripts: events in twips go in; the song,
// the history and the effects come out.
#include <gtest/gtest.h>

#include <random>

#include "fake_song_host.h"
#include "pianoroll/RollGestures.h"
#include "services/EditorSettings.h"
#include "test_files.h"

using namespace nesk;

namespace {

using canvas::kAltKey;
using canvas::kButtonLeft;
using canvas::kButtonRight;
using canvas::kCtrlKey;
using canvas::kShiftKey;

struct Ev {
  char kind;  // 'P' press, 'M' move, 'R' release, 'A' abort
  int button;
  int shift;
  double x, y;
};

class GestureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEditorSettings();
    rig.host.tempDir = scratch.path();
    roll.View.RollWidth = 8640;
    roll.View.RollHeight = 5295;
    roll.View.RulerWidth = 8895;
    roll.View.VScroll1 = {28, 1, 60};
    roll.View.HScroll1 = {0, 0, 100};
  }
  NoteSequence& Song() { return rig.host.song; }
  // Notes given as (note, length, lyric); data records as given or empty.
  void SetSong(const std::vector<std::tuple<int32_t, int32_t, std::string>>& notes,
               const std::vector<std::string>& datas = {}) {
    NoteSequence& s = Song();
    s.Clear();
    for (size_t k = 0; k < notes.size(); ++k) {
      s.Notes.push_back(std::get<0>(notes[k]));
      s.Lengs.push_back(std::get<1>(notes[k]));
      s.Words.push_back(std::get<2>(notes[k]));
      s.Datas.push_back(k < datas.size() ? datas[k] : std::string("\t\t\t\t\t"));
    }
    s.SelStart = s.SelEnd = s.NoteCount();
    Redraw();
  }
  void Redraw() {
    nesk::DrawRollGrid(roll.View, colours);
    nesk::RedrawNotes(roll.View, roll.Layout, RollSong{Song(), settings.tempo, 0, 0, settings.mode2},
                      colours, measure);
  }
  GestureEffects Apply(const Ev& e) {
    canvas::PointerEvent p{e.button, e.shift, e.x, e.y};
    GestureEffects fx = e.kind == 'P'   ? gestures.Press(p, settings)
                        : e.kind == 'M' ? gestures.Move(p, settings)
                        : e.kind == 'R' ? gestures.Release(p, settings)
                                        : gestures.Abort();
    if (fx.redraw || fx.redrawNotes) Redraw();
    return fx;
  }
  GestureEffects Run(const std::vector<Ev>& script) {
    GestureEffects last;
    for (const Ev& e : script) last = Apply(e);
    return last;
  }
  // y inside the row of a note number.
  double RowY(int32_t note) const { return roll.View.NoteRowTop(note) + 100; }
  const NoteLayoutRec& Box(int32_t i) const { return roll.Layout.NoteLayout[static_cast<size_t>(i)]; }
  const UndoHistory& History() { return rig.editor.History(); }

  testing_files::ScratchFolder scratch;
  EditorRig rig;
  PianoRoll roll;
  EditorSettingsData colours;
  canvas::FixedTextMeasure measure;
  GestureSettings settings;
  RollGestures gestures{rig.host.song, rig.editor, roll};
};

struct Snapshot {
  std::vector<int32_t> notes, lengs;
  std::vector<std::string> words, datas;
  bool operator==(const Snapshot&) const = default;
};
Snapshot Snap(const NoteSequence& s) { return {s.Notes, s.Lengs, s.Words, s.Datas}; }

}  // namespace

TEST_F(GestureTest, DrawingANoteTakesTheNextLyricAndOneUndoRestoresBoth) {
  struct Case {
    std::string entry, lyric, left;
    bool lyricLines;
  } cases[] = {{"さくら", "さ", "くら", true}, {"", "あ", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    SetSong({});
    rig.editor.ClearUndoSteps();
    rig.host.entry = c.entry;
    settings.quantize = 240;  // L32
    const double y = RowY(36);
    Run({{'P', kButtonLeft, kAltKey, 0, y}, {'M', kButtonLeft, kAltKey, 500, y},
         {'M', kButtonLeft, kAltKey, 1000, y}});
    EXPECT_TRUE(roll.Feedback.Shape1.visible);
    EXPECT_EQ(roll.Feedback.Shape1.rect.width, 1000);
    EXPECT_EQ(Song().NoteCount(), 0);  // nothing changes before the release
    const GestureEffects fx = Apply({'R', kButtonLeft, kAltKey, 1000, y});
    ASSERT_EQ(Song().NoteCount(), 1);
    EXPECT_EQ(Song().Lengs[0], 1920);
    EXPECT_EQ(Song().Notes[0], 36);
    EXPECT_EQ(Song().Words[0], c.lyric);
    EXPECT_EQ(rig.host.entry, c.left);
    EXPECT_EQ(Song().SelStart, 0);
    EXPECT_FALSE(roll.Feedback.Shape1.visible);
    EXPECT_TRUE(fx.redraw);
    ASSERT_EQ(History().UndoCount, 1);
    EXPECT_EQ(History().UndoCaptions[0], "ノートの挿入");
    EXPECT_EQ(History().UndoTexts[0].find("LYRIC") != std::string::npos, c.lyricLines);
    EXPECT_EQ(History().RedoTexts[0].find("LYRIC") != std::string::npos, c.lyricLines);
    rig.editor.UndoLast();
    EXPECT_EQ(Song().NoteCount(), 0);
    EXPECT_EQ(rig.host.entry, c.entry);
  }
}

TEST_F(GestureTest, DrawnLengthsFollowTheQuantizeUnit) {
  struct Case {
    int32_t quantize;
    double width;
    int32_t length;
  } cases[] = {{240, 100, 60}, {4, 1001, 2000}, {960, 1000, 1920}, {240, 20000, 30720}};
  for (const Case& c : cases) {
    SetSong({});
    settings.quantize = c.quantize;
    const double y = RowY(40);
    Run({{'P', kButtonLeft, kAltKey, 0, y}, {'M', kButtonLeft, kAltKey, c.width, y},
         {'R', kButtonLeft, kAltKey, c.width, y}});
    ASSERT_EQ(Song().NoteCount(), 1) << c.width;
    EXPECT_EQ(Song().Lengs[0], c.length) << c.width;
  }
}

TEST_F(GestureTest, MovingOneNoteOnePlaceRightAndBack) {
  SetSong({{36, 1920, "a"}, {37, 1920, "b"}, {38, 1920, "c"}, {39, 1920, "d"}},
          {"\t\t\t\t\t", "50:20\t77\t5\t\tg-3\tlabel=x", "\t\t\t\t\t", "\t\t\t\t\t"});
  const Snapshot before = Snap(Song());
  const NoteLayoutRec b = Box(1);
  const double y = b.top + 100;
  // Take b by its middle and drop it on c, keeping its row.
  const GestureEffects fx = Run({{'P', kButtonLeft, 0, b.left + 300, y},
                                 {'M', kButtonLeft, 0, Box(2).left + 300, y},
                                 {'R', kButtonLeft, 0, Box(2).left + 300, y}});
  EXPECT_EQ(Song().Words, (std::vector<std::string>{"a", "c", "b", "d"}));
  EXPECT_EQ(Song().Notes, (std::vector<int32_t>{36, 38, 37, 39}));
  EXPECT_EQ(Song().Datas[2], before.datas[1]);  // the note keeps its own data
  EXPECT_EQ(Song().SelStart, 1);                // on the note just left of it
  EXPECT_EQ(Song().SelEnd, 1);
  EXPECT_TRUE(fx.redraw);
  const Snapshot after = Snap(Song());
  ASSERT_EQ(History().UndoCount, 1);
  EXPECT_EQ(History().UndoCaptions[0], "ノートの変更");
  rig.editor.UndoLast();
  EXPECT_EQ(Snap(Song()), before);
  rig.editor.RedoNext();
  EXPECT_EQ(Snap(Song()), after);
}

// A click changes nothing in the song: without a key it selects the note
// alone; with Shift it extends the selection to the note and keeps it.
TEST_F(GestureTest, AClickSelectsAndRecordsNothing) {
  struct Case {
    const char* what;
    int shift;
    bool multiMove;
    int32_t selStart, selEnd, clicked;
    int32_t wantStart, wantEnd;
  } cases[] = {
      {"inside the selection", 0, false, 0, 1, 1, 1, 1},
      {"inside, moving groups", 0, true, 0, 2, 1, 1, 1},
      {"Shift inside the selection", kShiftKey, false, 0, 2, 1, 0, 2},
      {"Shift after the selection", kShiftKey, false, 0, 0, 2, 0, 2},
      {"Shift before the selection", kShiftKey, true, 1, 2, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetSong({{36, 1920, "a"}, {37, 1920, "b"}, {38, 1920, "c"}});
    rig.editor.ClearUndoSteps();
    Song().SelStart = c.selStart;
    Song().SelEnd = c.selEnd;
    settings.multiMove = c.multiMove;
    const NoteLayoutRec& b = Box(c.clicked);
    Run({{'P', kButtonLeft, c.shift, b.left + 100, b.top + 50},
         {'R', kButtonLeft, c.shift, b.left + 100, b.top + 50}});
    EXPECT_EQ(History().UndoCount, 0);
    EXPECT_EQ(Song().SelStart, c.wantStart);
    EXPECT_EQ(Song().SelEnd, c.wantEnd);
    EXPECT_FALSE(roll.Feedback.Shape1.visible);
  }
}

TEST_F(GestureTest, ANoteCanBeDroppedAtTheSongsStart) {
  SetSong({{36, 1920, "a"}, {37, 1920, "b"}});
  const double y = Box(1).top + 100;
  Run({{'P', kButtonLeft, 0, Box(1).left + 100, y}, {'M', kButtonLeft, 0, 5, y},
       {'R', kButtonLeft, 0, 5, y}});
  EXPECT_EQ(Song().Words, (std::vector<std::string>{"b", "a"}));
}

TEST_F(GestureTest, ResizingFollowsTheNextNote) {
  struct Case {
    const char* what;
    std::string next;
    int shift;
    int32_t quantize;
    int32_t newLength;  // the length dragged to
    std::vector<int32_t> lengs;
    std::vector<std::string> words;
  } cases[] = {
      {"shrink before a sung note: a rest fills", "b", 0, 240, 960, {960, 960, 1920}, {"a", "R", "b"}},
      {"shrink by 80 or less: nothing", "b", 0, 4, 1860, {1920, 1920}, {"a", "b"}},
      {"grow before a sung note: nothing", "b", 0, 240, 2400, {1920, 1920}, {"a", "b"}},
      {"Ctrl: the next note gives up length", "b", kCtrlKey, 240, 2400, {2400, 1440}, {"a", "b"}},
      {"Ctrl: the next note goes at 80 or less", "b", kCtrlKey, 4, 3780, {3840}, {"a"}},
      {"Shift+Ctrl: split", "b", kShiftKey | kCtrlKey, 240, 960, {960, 960, 1920}, {"a", "a", "b"}},
      {"Shift: only this note", "b", kShiftKey, 240, 960, {960, 1920}, {"a", "b"}},
      {"grow into a rest", "R", 0, 240, 2400, {2400, 1440}, {"a", "R"}},
      {"grow into a rest leaving exactly 80: it goes", "R", 0, 4, 3760, {3840}, {"a"}},
      {"grow into a rest leaving 84: it stays", "R", 0, 4, 3756, {3756, 84}, {"a", "R"}},
      {"under 60 units becomes 60", "b", kShiftKey, 240, 40, {60, 1920}, {"a", "b"}},
      {"exactly 60 units stays 60, not a unit", "b", kShiftKey, 240, 60, {60, 1920}, {"a", "b"}},
      {"the length goes to the nearest unit", "b", kShiftKey, 480, 1300, {1440, 1920}, {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetSong({{36, 1920, "a"}, {37, 1920, c.next}});
    rig.editor.ClearUndoSteps();
    rig.editor.SetModified(false);
    settings.quantize = c.quantize;
    const Snapshot before = Snap(Song());
    const NoteLayoutRec a = Box(0);
    const double y = a.top + 100;
    const double grip = a.left + a.width - 20;
    const double to = a.left + c.newLength / 2.0 + 15;  // Shape1's width is the pointer's dx
    Run({{'P', kButtonLeft, c.shift, grip, y}, {'M', kButtonLeft, c.shift, to, y},
         {'R', kButtonLeft, c.shift, to, y}});
    EXPECT_EQ(Song().Lengs, c.lengs);
    EXPECT_EQ(Song().Words, c.words);
    const bool changed = Snap(Song()) != before;
    EXPECT_EQ(History().UndoCount, changed ? 1 : 0);
    // A step keeps the mark from before the drag as the previous one, though
    // inserting or removing the next note set it on the way.
    EXPECT_EQ(rig.editor.ProjectModified(), changed);
    if (changed) {
      EXPECT_FALSE(History().PrevModified);
      const Snapshot after = Snap(Song());
      rig.editor.UndoLast();
      EXPECT_EQ(Snap(Song()), before);
      rig.editor.RedoNext();
      EXPECT_EQ(Snap(Song()), after);
    }
  }
}

// A drag's step keeps the modified mark from before the drag as the previous
// one, whether the project had unsaved edits or none, though the rest the
// drag inserts sets the mark on its way.
TEST_F(GestureTest, ADragKeepsTheMarkFromBeforeItAsThePreviousOne) {
  for (const bool modifiedBefore : {false, true}) {
    SCOPED_TRACE(modifiedBefore ? "unsaved edits before" : "saved before");
    SetSong({{36, 1920, "a"}, {37, 1920, "b"}});
    rig.editor.ClearUndoSteps();
    rig.editor.SetModified(modifiedBefore);
    settings.quantize = 240;
    const NoteLayoutRec a = Box(0);
    const double y = a.top + 100;
    const double to = a.left + 960 / 2.0 + 15;
    Run({{'P', kButtonLeft, 0, a.left + a.width - 20, y}, {'M', kButtonLeft, 0, to, y},
         {'R', kButtonLeft, 0, to, y}});
    ASSERT_EQ(Song().Words, (std::vector<std::string>{"a", "R", "b"}));
    ASSERT_EQ(History().UndoCount, 1);
    EXPECT_TRUE(rig.editor.ProjectModified());
    EXPECT_EQ(History().PrevModified, modifiedBefore);
  }
}

// A shortened sung note keeps its Mode2 portamento inside it; a rest's
// options stay as they are.
TEST_F(GestureTest, AShortenedNoteKeepsItsPortamentoInside) {
  const std::string curve = "\t\t\t\t\tPBS=-40\\nPBW=80 120";
  struct Case {
    std::string lyric, pbs, pbw, pby;
  } cases[] = {{"a", "-32", "63 94", "0 0"}, {"R", "-40", "80 120", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lyric);
    SetSong({{36, 1920, c.lyric}, {37, 1920, "b"}}, {curve, "\t\t\t\t\t"});
    rig.editor.ClearUndoSteps();
    const Snapshot before = Snap(Song());
    const NoteLayoutRec a = Box(0);
    const double y = a.top + 100;
    // 480 units (125 ms at tempo 120); Shift: only this note changes.
    Run({{'P', kButtonLeft, kShiftKey, a.left + a.width - 20, y},
         {'M', kButtonLeft, kShiftKey, a.left + 255, y},
         {'R', kButtonLeft, kShiftKey, a.left + 255, y}});
    ASSERT_EQ(Song().Lengs[0], 480);
    EXPECT_EQ(GetNoteOption(Song().Datas[0], "PBS"), c.pbs);
    EXPECT_EQ(GetNoteOption(Song().Datas[0], "PBW"), c.pbw);
    EXPECT_EQ(GetNoteOption(Song().Datas[0], "PBY"), c.pby);
    ASSERT_EQ(History().UndoCount, 1);
    rig.editor.UndoLast();
    EXPECT_EQ(Snap(Song()), before);
  }
}

TEST_F(GestureTest, SweepingSelectsTheSweptNotesAndShowsTheirSeconds) {
  SetSong({{36, 1920, "a"}, {36, 1920, "b"}, {36, 960, "c"}, {36, 960, "d"}, {36, 1920, "e"},
           {36, 1920, "f"}});
  const double y = RowY(50);  // an empty row
  GestureEffects fx = Run({{'P', kButtonLeft, 0, Box(2).left + 10, y},
                           {'M', kButtonLeft, 0, Box(4).left + 10, y}});
  EXPECT_EQ(fx.status2, "1.000000 sec");
  EXPECT_EQ(Song().SelStart, 6);  // the move only shows the range
  fx = Apply({'R', kButtonLeft, 0, Box(4).left + 10, y});
  EXPECT_EQ(Song().SelStart, 2);
  EXPECT_EQ(Song().SelEnd, 4);
  EXPECT_EQ(fx.status2, "1.000000 sec");
  EXPECT_EQ(History().UndoCount, 0);
  EXPECT_FALSE(roll.Feedback.Line1.visible);

  // Past the song's end nothing is chosen.
  const double end = Box(5).left + Box(5).width + 100;
  fx = Run({{'P', kButtonLeft, 0, end, y}, {'M', kButtonLeft, 0, end + 500, y},
            {'R', kButtonLeft, 0, end + 500, y}});
  EXPECT_EQ(fx.status2, "0.000000 sec");
  EXPECT_EQ(Song().SelStart, 6);
  EXPECT_EQ(Song().SelEnd, 6);
}

// A sweep whose moving edge is over a note cut by the view's edge scrolls the
// view a quarter note that way, never out of the scroll range; the start line
// keeps its place in the song.
TEST_F(GestureTest, ASweepAtTheViewsEdgeScrollsAQuarterNoteWithinTheRange) {
  struct Case {
    const char* what;
    ScrollRange range;
    double press, to;
    int32_t value;  // HScroll1's value afterwards
  } cases[] = {
      {"right edge", {0, 0, 100}, 100, 8200, 1},
      {"left edge", {2, 0, 100}, 4000, 5, 1},
      {"left edge at the range's start", {1, 1, 100}, 4000, 5, 1},
  };
  // The first note lasts half a quarter, so that a note is cut by the left
  // edge at every scroll position, and one by the right edge at 0.
  std::vector<std::tuple<int32_t, int32_t, std::string>> notes(12, {36, 1920, "a"});
  std::get<1>(notes[0]) = 960;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    roll.View.HScroll1.Value = c.range.Value;
    SetSong(notes);
    roll.View.HScroll1.Min = c.range.Min;  // the note pass sets the maximum only
    const double y = RowY(50);  // an empty row
    const GestureEffects fx = Run({{'P', kButtonLeft, 0, c.press, y}, {'M', kButtonLeft, 0, c.to, y}});
    EXPECT_EQ(roll.View.HScroll1.Value, c.value);
    const int32_t moved = c.value - c.range.Value;
    EXPECT_EQ(fx.scrolled, moved != 0);
    EXPECT_EQ(roll.Feedback.Line1.x1, c.press - moved * 960.0);  // a quarter note is 960 twips at Zoom 2
    Apply({'A', 0, 0, 0, 0});
  }
}

TEST_F(GestureTest, RightClicksOpenTheMenusAndAltRightAuditions) {
  SetSong({{36, 1920, "a"}, {36, 1920, "R"}});
  GestureEffects fx = Run({{'P', kButtonRight, 0, Box(0).left + 10, Box(0).top + 10},
                           {'R', kButtonRight, 0, Box(0).left + 10, Box(0).top + 10}});
  ASSERT_TRUE(fx.popup.has_value());
  EXPECT_EQ(fx.popup->menu, "mnTest");
  EXPECT_EQ(gestures.State().PopupNote, 0);
  fx = Run({{'P', kButtonRight, 0, 5000, RowY(50)}, {'R', kButtonRight, kCtrlKey, 5000, RowY(50)}});
  ASSERT_TRUE(fx.popup.has_value());
  EXPECT_EQ(fx.popup->menu, "mnNoteTools");
  fx = Apply({'R', kButtonRight, 0, 5000, 100});  // the first row: no menu
  EXPECT_FALSE(fx.popup.has_value());

  fx = Apply({'P', kButtonRight, kAltKey, 5000, RowY(50)});
  EXPECT_EQ(fx.previewNote, 50);
  EXPECT_TRUE(roll.MouseIsDown);
  fx = Apply({'R', kButtonRight, kAltKey, 5000, RowY(50)});
  EXPECT_TRUE(fx.previewOff);
  EXPECT_FALSE(fx.popup.has_value());
  fx = Apply({'P', kButtonRight, kAltKey, Box(0).left + 10, Box(0).top + 10});
  EXPECT_EQ(fx.playSelection, std::make_pair(0, 0));
  fx = Apply({'P', kButtonRight, kAltKey, Box(1).left + 100, Box(1).top + 10});
  EXPECT_FALSE(fx.playSelection.has_value());  // a rest plays nothing
}

TEST_F(GestureTest, AnAbandonedGestureChangesNothing) {
  SetSong({{36, 1920, "a"}, {37, 1920, "b"}});
  const Snapshot before = Snap(Song());
  const double y = Box(0).top + 100;
  Run({{'P', kButtonLeft, 0, Box(0).left + 100, y}, {'M', kButtonLeft, 0, Box(1).left + 500, y - 420},
       {'A', 0, 0, 0, 0}, {'R', kButtonLeft, 0, Box(1).left + 500, y - 420}});
  EXPECT_EQ(Snap(Song()), before);
  EXPECT_EQ(History().UndoCount, 0);
  EXPECT_FALSE(roll.Feedback.Shape1.visible);
  EXPECT_FALSE(gestures.Dragging());
}

// Random gestures on a long song, every other one in the Mode2 curve view
// (half the notes carry a portamento and a vibrato): every step that a
// gesture records undoes to exactly the song before it and redoes to exactly
// the song after it.
TEST_F(GestureTest, RandomGesturesUndoAndRedoExactly) {
  std::vector<std::tuple<int32_t, int32_t, std::string>> notes;
  std::vector<std::string> datas;
  std::mt19937 rng(20261217);
  const char* lyrics[] = {"a", "ka", "R", "sa", "", "ta"};
  for (int k = 0; k < 200; ++k) {
    notes.emplace_back(30 + rng() % 12, 240 * (1 + rng() % 8), lyrics[rng() % 6]);
    datas.push_back("\t" + std::to_string(rng() % 150) + "\t\t\t\tlabel=n" + std::to_string(k) +
                    (k % 2 ? "" : "\\nPBS=-30;5\\nPBW=40 50\\nPBY=8\\nPBM=r\\nVBR=70 150 40 25 25 10 5 0"));
  }
  settings.mode2 = true;
  int mode2Presses = 0;
  SetSong(notes, datas);
  roll.View.VScroll1.Value = 20;
  Redraw();
  const int shifts[] = {0, 0, 0, kShiftKey, kCtrlKey, kShiftKey | kCtrlKey, kAltKey};
  int recorded = 0;
  for (int g = 0; g < 2000; ++g) {
    const Snapshot before = Snap(Song());
    const int32_t steps = History().UndoCount;
    rig.host.entry = g % 3 ? "さくら" : "";
    settings.quantize = (g % 5 == 0) ? 4 : 240;
    // Anywhere in the song, so that long notes grown by earlier gestures do
    // not end up filling the whole view.
    roll.View.HScroll1.Value =
        static_cast<int32_t>(rng() % static_cast<uint32_t>(std::max(1, roll.View.TotalTicks / 1920 - 4)));
    roll.View.ShowCurve = g % 2 == 1;
    Redraw();
    const int shift = shifts[rng() % 7];
    const int button = rng() % 5 ? kButtonLeft : kButtonRight;
    double x = static_cast<double>(rng() % 8640);
    double y = static_cast<double>(rng() % 5295);
    std::vector<int32_t> shown;
    for (int32_t i = 0; i < Song().NoteCount(); ++i)
      if (Box(i).left >= 0 && Box(i).left < roll.View.RollWidth) shown.push_back(i);
    const int32_t target = shown.empty() ? 0 : shown[rng() % shown.size()];
    if (roll.View.ShowCurve && rng() % 2) {  // as after a click: the note shows its handles
      Song().SelStart = Song().SelEnd = target;
      Redraw();
    }
    if (rng() % 2 && Box(target).left >= 0) {  // aim at a note, often at its grip
      x = Box(target).left + (rng() % 2 ? Box(target).width - 20 : 30);
      y = Box(target).top + 50;
    }
    const RollLayout& lay = roll.Layout;
    if (lay.PitchPointsShown && rng() % 3 == 0) {  // a pitch point
      const RollRect& p = lay.PitchPointRects[rng() % lay.PitchPointRects.size()];
      x = p.left, y = p.top;
    } else if (lay.VibratoHandlesShown && rng() % 3 == 0) {  // a vibrato handle
      const RollRect& h = lay.VibratoHandleRects[rng() % lay.VibratoHandleRects.size()];
      x = (h.left + h.right) / 2, y = (h.top + h.bottom) / 2;
    }
    Apply({'P', button, shift, x, y});
    if (gestures.State().HotPitchPoint >= 0 || gestures.State().HotVibratoHandle >= 0) ++mode2Presses;
    const int moves = static_cast<int>(rng() % 4);
    for (int m = 0; m < moves; ++m) {
      x += static_cast<double>(rng() % 2001) - 1000;
      y += static_cast<double>(rng() % 841) - 420;
      Apply({'M', button, shift, x, y});
    }
    if (rng() % 10 == 0) {
      Apply({'A', 0, 0, 0, 0});
      ASSERT_EQ(Snap(Song()), before) << g;
    }
    Apply({'R', button, shift, x, y});
    ASSERT_FALSE(gestures.Dragging()) << g;
    ASSERT_GT(Song().NoteCount(), 0);
    if (History().UndoCount == steps) {
      ASSERT_EQ(Snap(Song()), before) << g;
      continue;
    }
    ASSERT_EQ(History().UndoCount, steps + 1) << g;
    ++recorded;
    const Snapshot after = Snap(Song());
    rig.editor.UndoLast();
    ASSERT_EQ(Snap(Song()), before) << g << "\n" << History().UndoTexts[steps];
    rig.editor.RedoNext();
    ASSERT_EQ(Snap(Song()), after) << g << "\n" << History().RedoTexts[steps];
    Redraw();
  }
  EXPECT_GT(recorded, 200);
  EXPECT_GT(mode2Presses, 100);
}

// A length drag before a note of no length (a MIDI file of a fine division
// gives such notes) takes that note away as one step, even when the dragged
// note's length ends where it was; undo brings it back, and the steps before
// it still fit the song.
TEST_F(GestureTest, ADragOverANextNoteOfNoLengthIsOneStep) {
  struct Case {
    const char* what;
    std::string next;
    int shift;
  } cases[] = {{"a rest of no length", "R", 0}, {"Ctrl over a sung note of no length", "b", kCtrlKey}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetSong({{36, 1920, "a"}, {38, 0, c.next}, {40, 1920, "c"}});
    rig.editor.ClearUndoSteps();
    settings.quantize = 240;
    const Snapshot before = Snap(Song());
    const NoteLayoutRec a = Box(0);
    const double y = a.top + 100;
    // 2020 units quantize back to 1920: the box changed its width, the length did not.
    const double to = a.left + 2020 / 2.0 + 15;
    Run({{'P', kButtonLeft, c.shift, a.left + a.width - 20, y}, {'M', kButtonLeft, c.shift, to, y},
         {'R', kButtonLeft, c.shift, to, y}});
    EXPECT_EQ(Song().Lengs, (std::vector<int32_t>{1920, 1920}));
    ASSERT_EQ(History().UndoCount, 1);
    const Snapshot after = Snap(Song());
    rig.editor.UndoLast();
    EXPECT_EQ(Snap(Song()), before);
    rig.editor.RedoNext();
    EXPECT_EQ(Snap(Song()), after);
  }
}

// Gestures and commands over songs that hold notes of no length, notes below
// 0, lyrics with odd characters and absurd timing values: every step that
// changes the song is recorded as exactly one step, and undoing all of them
// and redoing them again passes through every state byte for byte.
TEST_F(GestureTest, RandomStepsOverOddSongsUndoAndRedoExactly) {
  std::mt19937 rng(35);
  const char* lyrics[] = {"a", "R", "", "i", "u", "e"};
  const char* datas[] = {"\t\t\t\t\t", "", "1e8:1e8:\t\t\t\t\tstp=1e15",
                         "::\t1e300\t-1e300\t1Q 2 3\t\tPBS=-1e17\\nPBW=1e17",
                         "\t\t\t\t\ttempo=120120", "\t\t\t\t\tVBR=65 1e-30 35 20 20 0 0"};
  std::vector<std::tuple<int32_t, int32_t, std::string>> notes;
  std::vector<std::string> data;
  for (int k = 0; k < 60; ++k) {
    const int32_t length = k % 3 == 1 ? 0 : static_cast<int32_t>(240 * (1 + rng() % 8));
    notes.emplace_back(static_cast<int32_t>(rng() % 60) - 12, length, lyrics[rng() % 6]);
    data.push_back(datas[rng() % 6]);
  }
  SetSong(notes, data);
  roll.View.VScroll1.Value = 20;
  Redraw();
  rig.editor.ClearUndoSteps();
  std::vector<Snapshot> states{Snap(Song())};
  const int shifts[] = {0, 0, kShiftKey, kCtrlKey, kShiftKey | kCtrlKey, kAltKey};
  for (int g = 0; g < 600; ++g) {
    const Snapshot before = Snap(Song());
    const int32_t steps = History().UndoCount;
    const int32_t n = Song().NoteCount();
    const int32_t pick = n ? static_cast<int32_t>(rng() % static_cast<uint32_t>(n)) : 0;
    const unsigned what = rng() % 10;
    if (what == 0 && n > 1) {
      Song().SelStart = pick;
      Song().SelEnd = std::min(n - 1, pick + static_cast<int32_t>(rng() % 3));
      rig.editor.DeleteCommand();
    } else if (what == 1) {
      Song().SelStart = Song().SelEnd = pick;
      rig.editor.InsertRestCommand();
    } else {
      roll.View.HScroll1.Value =
          static_cast<int32_t>(rng() % static_cast<uint32_t>(std::max(1, roll.View.TotalTicks / 1920 - 4)));
      Redraw();
      std::vector<int32_t> shown;
      for (int32_t i = 0; i < Song().NoteCount(); ++i)
        if (Box(i).left >= 0 && Box(i).left < roll.View.RollWidth) shown.push_back(i);
      if (shown.empty()) continue;
      const int32_t target = shown[rng() % shown.size()];
      const int shift = shifts[rng() % 6];
      settings.quantize = g % 4 == 0 ? 4 : 240;
      double x = Box(target).left + (rng() % 2 ? Box(target).width - 20 : 30);
      double y = Box(target).top + 50;
      Apply({'P', kButtonLeft, shift, x, y});
      for (unsigned m = rng() % 3; m > 0; --m) {
        x += static_cast<double>(rng() % 1201) - 600;
        y += static_cast<double>(rng() % 841) - 420;
        Apply({'M', kButtonLeft, shift, x, y});
      }
      Apply({'R', kButtonLeft, shift, x, y});
    }
    Redraw();
    if (History().UndoCount == steps) {
      ASSERT_EQ(Snap(Song()), before) << g << ": a change without a step";
      continue;
    }
    ASSERT_EQ(History().UndoCount, steps + 1) << g;
    states.resize(static_cast<size_t>(steps) + 1);
    states.push_back(Snap(Song()));
    rig.editor.UndoLast();
    ASSERT_EQ(Snap(Song()), before) << g << "\n" << History().UndoTexts[static_cast<size_t>(steps)];
    rig.editor.RedoNext();
    ASSERT_EQ(Snap(Song()), states.back()) << g;
  }
  for (int32_t pos = History().UndoCount; pos > 0; --pos) {
    ASSERT_EQ(Snap(Song()), states[static_cast<size_t>(pos)]) << "before undo to " << pos - 1;
    rig.editor.UndoLast();
  }
  ASSERT_EQ(Snap(Song()), states[0]);
  for (size_t pos = 1; pos < states.size(); ++pos) {
    rig.editor.RedoNext();
    ASSERT_EQ(Snap(Song()), states[pos]) << "after redo to " << pos;
  }
}

// ---------------------------------------------------------------------------
// Mode2 pitch points and vibrato handles (curve view on, Mode2 on)

namespace {

// Note 1 carries a two-segment portamento and a vibrato; at Zoom 2 and tempo
// 120 a millisecond is 1.92 twips and note 1 starts at x 960.
const char* kMode2Options = "PBS=-40;0\\nPBW=80 120\\nPBY=10\\nPBM=s\\nVBR=65 180 35 20 20 0 0 100";

class Mode2GestureTest : public GestureTest {
 protected:
  void SetUp() override {
    GestureTest::SetUp();
    roll.View.ShowCurve = true;
    settings.mode2 = true;
  }
  void SetMode2Song(const std::string& options = kMode2Options) {
    SetSong({{36, 1920, "a"}, {38, 1920, "b"}, {38, 1920, "c"}},
            {"\t\t\t\t\t", "\t\t\t\t\t" + options, "\t\t\t\t\t"});
    Song().SelStart = Song().SelEnd = 1;
    Redraw();
  }
  std::string Option(const char* key) const { return GetNoteOption(rig.host.song.Datas[1], key); }
  const RollRect& Point(int32_t k) const { return roll.Layout.PitchPointRects[static_cast<size_t>(k)]; }
  // A point in whole twips that the press takes as vibrato handle k (the
  // handles overlap).
  std::pair<double, double> InsideHandle(int32_t k) const {
    const RollRect& r = roll.Layout.VibratoHandleRects[static_cast<size_t>(k)];
    for (double y = std::ceil(r.top); y < r.bottom; ++y)
      for (double x = std::ceil(r.left); x < r.right; ++x)
        if (HitVibratoHandle(roll.Layout, x, y, false) == k) return {x, y};
    ADD_FAILURE() << "handle " << k << " cannot be pressed";
    return {0, 0};
  }
};

}  // namespace

TEST_F(Mode2GestureTest, DroppedPitchPointsRewriteThePortamento) {
  struct Case {
    const char* what;
    int32_t point;
    double dx, dy;              // the pointer's movement
    double handleX, handleY;    // where the handle square's point lies during the drag
    std::string pbs, pbw, pby;  // the options afterwards
    bool wholeTwips = false;    // pressed in whole twips, as the window reports the pointer
  } cases[] = {
      // Inner point: about 10 ms later and one row (ten tenths) higher; point 2 keeps its
      // time. The press is kept in whole twips, so the square lies 0.2 twips short.
      {"inner point", 1, 20, -210, 1056.6, 3465, "-40;0", "90 110", "20 "},
      // An inner point stays between its neighbours and within 20 rows of the note.
      {"inner point held", 1, -5000, -9000, 883.2, 3885 - 4200, "-40;0", "0 200", "200 "},
      // Pressed where the window can report the pointer, a drag straight up
      // leaves the square's x exactly where it was: only the height changes.
      {"inner point straight up", 1, 0, -210, 1036.8, 3465, "-40;0", "80 120", "20 ", true},
      // The start point after a sung note stays at that note's pitch; point 1 keeps its time.
      {"start point", 0, -30, 300, 853.4, 4305, "-56;-20", "96 120", "10"},
      // Dropped onto point 1, the first segment keeps a width of 1 ms.
      {"start point on point 1", 0, 5000, 0, 1036.8, 4305, "40;-20", "1 120", "10"},
      // The end point moves only sideways and never past the note's box.
      {"end point", 2, 10000, -500, 1935, 3885, "-40;0", "80 467", "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMode2Song();
    rig.editor.ClearUndoSteps();
    ASSERT_EQ(roll.Layout.PitchPointRects.size(), 3u);
    const Snapshot before = Snap(Song());
    RollRect p = Point(c.point);
    if (c.wholeTwips) p.left = std::round(p.left), p.top = std::round(p.top);
    Apply({'P', kButtonLeft, 0, p.left, p.top});
    EXPECT_EQ(gestures.ActiveDrag(), RollDragKind::PitchPoint);
    EXPECT_EQ(gestures.State().HotPitchPoint, c.point);
    Apply({'M', kButtonLeft, 0, p.left + c.dx, p.top + c.dy});
    const canvas::ShapeRecord& h = roll.Feedback.shpHandle;
    EXPECT_TRUE(h.visible);
    EXPECT_NEAR(h.rect.left + 30, c.handleX, 1e-3);
    EXPECT_NEAR(h.rect.top + 30, c.handleY, 1e-3);
    EXPECT_EQ(Snap(Song()), before);  // the drag itself changes nothing
    const GestureEffects fx = Apply({'R', kButtonLeft, 0, p.left + c.dx, p.top + c.dy});
    EXPECT_FALSE(h.visible);
    EXPECT_EQ(Option("PBS"), c.pbs);
    EXPECT_EQ(Option("PBW"), c.pbw);
    EXPECT_EQ(Option("PBY"), c.pby);
    EXPECT_EQ(fx.deleteCache, (std::vector<int32_t>{0, 1}));
    ASSERT_EQ(History().UndoCount, 1);
    EXPECT_EQ(History().UndoCaptions[0], "ピッチベンドの変更");
    EXPECT_TRUE(rig.editor.ProjectModified());
    const Snapshot after = Snap(Song());
    rig.editor.UndoLast();
    EXPECT_EQ(Snap(Song()), before);
    rig.editor.RedoNext();
    EXPECT_EQ(Snap(Song()), after);
  }
}

TEST_F(Mode2GestureTest, TheStartPointOfTheFirstNoteOrAfterARest) {
  // First note: at most an eighth note (480 twips at Zoom 2) before the note,
  // always at the note's own pitch.
  SetSong({{38, 1920, "a"}}, {std::string("\t\t\t\t\t") + kMode2Options});
  Song().SelStart = Song().SelEnd = 0;
  Redraw();
  RollRect p = Point(0);
  Run({{'P', kButtonLeft, 0, p.left, p.top}, {'M', kButtonLeft, 0, p.left - 5000, p.top - 700}});
  EXPECT_NEAR(roll.Feedback.shpHandle.rect.left + 30, -480, 1e-3);
  EXPECT_NEAR(roll.Feedback.shpHandle.rect.top + 30, 3885, 1e-3);
  Apply({'A', 0, 0, 0, 0});
  EXPECT_FALSE(roll.Feedback.shpHandle.visible);

  // After a rest the point follows the pointer's height only before the
  // note's pre-utterance limit, and at the note's pitch after it.
  SetSong({{36, 1920, "R"}, {38, 1920, "b"}}, {"\t\t\t\t\t", std::string("\t\t\t\t\t") + kMode2Options});
  Song().SelStart = Song().SelEnd = 1;
  Redraw();
  const double xmin = Box(1).left - 1.92 * Box(1).preutterance;
  p = Point(0);
  Run({{'P', kButtonLeft, 0, p.left, p.top}, {'M', kButtonLeft, 0, xmin - 10, p.top - 700}});
  EXPECT_NEAR(roll.Feedback.shpHandle.rect.top + 30, p.top - 700, 1e-3);
  Apply({'M', kButtonLeft, 0, xmin + 10, p.top - 700});
  EXPECT_NEAR(roll.Feedback.shpHandle.rect.top + 30, 3885, 1e-3);
  Apply({'A', 0, 0, 0, 0});
}

TEST_F(Mode2GestureTest, RightPressOnAPointOrHandleShowsThePointMenu) {
  struct Case {
    const char* what;
    std::string options;
    int32_t point;  // -1: the vibrato's period square
    std::vector<std::pair<std::string, bool>> visible, checked;
  } cases[] = {
      {"start point", kMode2Options, 0,
       {{"mnCurve0", false}, {"mnCurve1", false}, {"mnCurve2", false}, {"mnCurve3", false},
        {"mnSeparator34", false}, {"mnPBPAdd", true}, {"mnPBPDec", true}, {"mnVBRAdd", false},
        {"mnVBRDel", false}},
       {}},
      {"point 1: its segment is straight", kMode2Options, 1,
       {{"mnCurve0", true}, {"mnCurve1", true}, {"mnCurve2", true}, {"mnCurve3", true},
        {"mnSeparator34", true}, {"mnPBPAdd", true}, {"mnPBPDec", true}, {"mnVBRAdd", false},
        {"mnVBRDel", false}},
       {{"mnCurve0", false}, {"mnCurve1", true}, {"mnCurve2", false}, {"mnCurve3", false}}},
      {"point 2: its shape is missing, an S curve", kMode2Options, 2,
       {{"mnCurve0", true}, {"mnCurve1", true}, {"mnCurve2", true}, {"mnCurve3", true},
        {"mnSeparator34", true}, {"mnPBPAdd", true}, {"mnPBPDec", true}, {"mnVBRAdd", false},
        {"mnVBRDel", false}},
       {{"mnCurve0", true}, {"mnCurve1", false}, {"mnCurve2", false}, {"mnCurve3", false}}},
      {"one width: no removing", "PBS=-40;0\\nPBW=80\\nPBM=j", 1,
       {{"mnCurve0", true}, {"mnCurve1", true}, {"mnCurve2", true}, {"mnCurve3", true},
        {"mnSeparator34", true}, {"mnPBPAdd", true}, {"mnPBPDec", false}, {"mnVBRAdd", false},
        {"mnVBRDel", false}},
       {{"mnCurve0", false}, {"mnCurve1", false}, {"mnCurve2", false}, {"mnCurve3", true}}},
      {"vibrato handle", kMode2Options, -1,
       {{"mnCurve0", false}, {"mnCurve1", false}, {"mnCurve2", false}, {"mnCurve3", false},
        {"mnSeparator34", false}, {"mnPBPAdd", false}, {"mnPBPDec", false}, {"mnVBRAdd", false},
        {"mnVBRDel", true}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMode2Song(c.options);
    double x, y;
    if (c.point >= 0) {
      x = Point(c.point).left, y = Point(c.point).top;
    } else {
      std::tie(x, y) = InsideHandle(1);
    }
    const Snapshot before = Snap(Song());
    GestureEffects fx = Apply({'P', kButtonRight, 0, x, y});
    ASSERT_TRUE(fx.popup.has_value());
    EXPECT_EQ(fx.popup->menu, "mnTest4");
    EXPECT_EQ(fx.popup->visible, c.visible);
    EXPECT_EQ(fx.popup->checked, c.checked);
    EXPECT_EQ(gestures.State().HotPitchPoint, c.point);
    EXPECT_EQ(gestures.State().HotVibratoHandle, c.point >= 0 ? -1 : 1);
    // The release opens no second menu and nothing changes.
    fx = Apply({'R', kButtonRight, 0, x, y});
    EXPECT_FALSE(fx.popup.has_value());
    EXPECT_EQ(Snap(Song()), before);
    EXPECT_EQ(Song().SelStart, 1);
  }
}

TEST_F(Mode2GestureTest, VibratoHandlesRewriteTheirItemWithinLimits) {
  struct Case {
    int32_t handle;
    std::vector<std::pair<double, double>> moves;  // pointer movements, one move event each
    const char* vbr;
  } cases[] = {
      {0, {{-39, 0}}, "69.0 180 35 20 20 0 0 100"},  // 39 of the 975-twip box: 4 %
      {0, {{-5000, 0}}, "100.0 180 35 20 20 0 0 100"},
      {0, {{5000, 0}}, "20.0 180 35 20 20 0 0 100"},
      {1, {{48, 0}, {48, 0}}, "65 230.0 35 20 20 0 0 100"},  // each move adds its own 25 ms
      {1, {{-5000, 0}}, "65 64.0 35 20 20 0 0 100"},
      {1, {{5000, 0}}, "65 512.0 35 20 20 0 0 100"},
      {2, {{0, -21}}, "65 180 45.0 20 20 0 0 100"},
      {3, {{0, 21}}, "65 180 45.0 20 20 0 0 100"},
      {3, {{0, -5000}}, "65 180 10.0 20 20 0 0 100"},
      {4, {{127, 0}}, "65 180 35 40.0 20 0 0 100"},  // 127 / (975 * 65) * 10000 = 20.04
      {5, {{-127, 0}}, "65 180 35 20 40.0 0 0 100"},
      {6, {{69, 0}}, "65 180 35 20 20 20.0 0 100"},  // 69 / (1.92 * 180) * 100 = 19.97
      {6, {{-500, 0}}, "65 180 35 20 20 0.0 0 100"},
      {7, {{0, -42}}, "65 180 35 20 20 0 20.0 100"},
      {7, {{0, 5000}}, "65 180 35 20 20 0 -100.0 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    SetMode2Song();
    rig.editor.ClearUndoSteps();
    ASSERT_EQ(roll.Layout.VibratoHandleRects.size(), 8u);
    const Snapshot before = Snap(Song());
    auto [x, y] = InsideHandle(c.handle);
    Apply({'P', kButtonLeft, 0, x, y});
    EXPECT_EQ(gestures.ActiveDrag(), RollDragKind::Vibrato);
    for (const auto& [dx, dy] : c.moves) {
      x += dx, y += dy;
      const GestureEffects fx = Apply({'M', kButtonLeft, 0, x, y});
      EXPECT_TRUE(fx.redraw);  // the vibrato is redrawn as it changes
    }
    EXPECT_EQ(Option("VBR"), c.vbr);
    const GestureEffects fx = Apply({'R', kButtonLeft, 0, x, y});
    EXPECT_EQ(fx.deleteCache, (std::vector<int32_t>{1}));
    ASSERT_EQ(History().UndoCount, 1);
    EXPECT_EQ(History().UndoCaptions[0], "ビブラートの変更");
    const Snapshot after = Snap(Song());
    rig.editor.UndoLast();
    EXPECT_EQ(Snap(Song()), before);
    rig.editor.RedoNext();
    EXPECT_EQ(Snap(Song()), after);
  }
}

TEST_F(Mode2GestureTest, ShortVibratoTextsAndAnAbandonedVibratoDrag) {
  // Six items: the first move writes eight, the two new ones empty.
  SetMode2Song("VBR=65 180 35 20 20 0");
  auto [x, y] = InsideHandle(1);
  Run({{'P', kButtonLeft, 0, x, y}, {'M', kButtonLeft, 0, x + 48, y}});
  EXPECT_EQ(Option("VBR"), "65 205.0 35 20 20 0  ");
  Apply({'R', kButtonLeft, 0, x + 48, y});

  // Five items: a drag changes nothing.
  SetMode2Song("VBR=65 180 35 20 20");
  std::tie(x, y) = InsideHandle(1);
  Run({{'P', kButtonLeft, 0, x, y}, {'M', kButtonLeft, 0, x + 100, y + 50}});
  EXPECT_EQ(Option("VBR"), "65 180 35 20 20");
  Apply({'R', kButtonLeft, 0, x + 100, y + 50});

  // An abandoned drag gives the note its vibrato back and records nothing.
  SetMode2Song();
  rig.editor.ClearUndoSteps();
  const Snapshot before = Snap(Song());
  std::tie(x, y) = InsideHandle(0);
  Run({{'P', kButtonLeft, 0, x, y}, {'M', kButtonLeft, 0, x - 200, y}});
  EXPECT_NE(Snap(Song()), before);
  const GestureEffects fx = Apply({'A', 0, 0, 0, 0});
  EXPECT_TRUE(fx.redraw);
  EXPECT_EQ(Snap(Song()), before);
  EXPECT_FALSE(gestures.Dragging());
  Apply({'R', kButtonLeft, 0, x - 200, y});
  EXPECT_EQ(History().UndoCount, 0);
  EXPECT_EQ(Snap(Song()), before);

  // A press that starts a drag while one runs (its release was lost)
  // abandons the first: the one step recorded undoes to the song before both.
  Run({{'P', kButtonLeft, 0, x, y}, {'M', kButtonLeft, 0, x - 200, y}});
  std::tie(x, y) = InsideHandle(0);
  Run({{'P', kButtonLeft, 0, x, y}, {'M', kButtonLeft, 0, x - 100, y}, {'R', kButtonLeft, 0, x - 100, y}});
  ASSERT_EQ(History().UndoCount, 1);
  rig.editor.UndoLast();
  EXPECT_EQ(Snap(Song()), before);
}

TEST_F(Mode2GestureTest, NoCurveShownMeansNoPointOrHandleToHit) {
  // Curve view off: the zeroed entries at the roll's corner are no point.
  roll.View.ShowCurve = false;
  SetMode2Song();
  EXPECT_EQ(HitPitchPoint(roll.Layout, 10, 10), -1);
  Apply({'P', kButtonLeft, 0, 10, 10});
  EXPECT_NE(gestures.ActiveDrag(), RollDragKind::PitchPoint);
  EXPECT_EQ(gestures.State().HotPitchPoint, -1);
  EXPECT_EQ(gestures.ActiveDrag(), RollDragKind::Area);
  Apply({'R', kButtonLeft, 0, 10, 10});
  // Curve view on, a note without PBW: no point either.
  roll.View.ShowCurve = true;
  SetMode2Song("PBS=-40;0");
  EXPECT_FALSE(roll.Layout.PitchPointsShown);
  EXPECT_EQ(HitPitchPoint(roll.Layout, 0, 0), -1);
  // The hover shows the crosshair over a point and the sizing arrow over the start line.
  SetMode2Song();
  EXPECT_EQ(Apply({'M', 0, 0, Point(1).left, Point(1).top}).cursor, RollCursor::Cross);
  const RollRect& start = roll.Layout.VibratoHandleRects[0];
  EXPECT_EQ(Apply({'M', 0, 0, start.right, start.top}).cursor, RollCursor::SizeWE);  // edges count
}
