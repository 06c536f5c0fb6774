// The roll's keys, its double click, the in-place lyric box, the alias popup
// and the roll popup menus' own entries, headless.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mainwindow/RollKeys.h"
#include "model_fixture.h"
#include "song_words.h"
#include "platform/text_codec.h"
#include "songdata/OtoEntries.h"

namespace nesk {
namespace {

class RollKeysTest : public test::ModelTest {
 protected:
  void SetSong(const std::vector<std::string>& words) {
    test::FillSong(M().Song(), words, 1920, 36);
    RollView& v = M().Roll().View;
    v.RollWidth = 12000;
    v.RollHeight = 6000;
    v.HScroll1.SetMax(1000);
    M().RedrawRoll();
    M().Editor().SetModified(false);
  }
  const NoteLayoutRec& Box(int32_t i) { return M().Roll().Layout.NoteLayout[static_cast<size_t>(i)]; }
  // A left click on a note's box (below = in the band one row under it).
  void ClickNote(int32_t i, bool below = false) {
    canvas::PointerEvent e;
    e.button = canvas::kButtonLeft;
    e.x = Box(i).left + 30;
    e.y = Box(i).top + 15 + (below ? M().Roll().View.RowHeight : 0);
    M().RollPress(e);
    M().RollRelease(e);
  }
  void DoubleClickNote(int32_t i) {
    ClickNote(i);
    RollDoubleClick(M());
  }
  int32_t Steps() { return M().Editor().History().UndoCount; }
  std::string LastCaption() {
    const UndoHistory& h = M().Editor().History();
    return h.UndoCount > 0 ? h.UndoCaptions[static_cast<size_t>(h.UndoCount) - 1] : "";
  }
  const LyricBoxState& Box1() { return M().Entry().lyricBox; }
  // A voice bank whose first mora か has three aliases and さ one.
  void LoadBank() {
    std::filesystem::create_directories(In("bank"));
    test::WriteBytes(In("bank/oto.ini"),
                     Utf8ToCp932("ka.wav=か,0,40,0,30,10\r\nka2.wav=か強,0,40,0,30,10\r\n"
                                 "ka3.wav=- か,0,40,0,30,10\r\nsa.wav=さ,0,40,0,30,10\r\n"));
    LoadOtoIni(In("bank"));
  }
  // Replaces commands by recorders of their names ("optMode#1" for items).
  std::vector<std::string>& Record(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      M().Commands().Add(name, [this, name] { ran_.push_back(name); });
      M().Commands().SetEnabled(name, true);
    }
    M().Commands().AddIndexed("optMode", [this](int32_t i) { ran_.push_back("optMode#" + std::to_string(i)); });
    return ran_;
  }
  std::vector<std::string> ran_;
};

TEST_F(RollKeysTest, KeysRunTheirCommandsOnlyWithTheirModifiers) {
  SetSong({"か", "R", "さ"});
  std::vector<std::string>& ran =
      Record({"mnNoteBack", "mnNoteNext", "mnAutoBibrato", "mnOmakase", "mnAutoComb", "mnShowCurve",
              "mnAutoPitch", "chkView", "mnToneProp", "mnNoteLast", "mnNoteTop"});
  struct Case {
    int key, shift;
    std::string command, popup;
  } cases[] = {
      {37, 0, "mnNoteBack", ""},  {39, 0, "mnNoteNext", ""},    {'B', 0, "", "mnNoteTools"},
      {'G', 0, "optMode#0", ""},  {'H', 0, "optMode#1", ""},    {'I', 0, "mnAutoBibrato", ""},
      {'N', 0, "", "mnPluginParent"}, {'O', 0, "mnOmakase", ""}, {'U', 0, "mnAutoComb", ""},
      {'X', 0, "mnShowCurve", ""}, {'Y', 0, "mnAutoPitch", ""}, {'Z', 0, "chkView", ""},
      {13, 0, "", ""},            {13, 2, "mnToneProp", ""},    {39, 2, "mnNoteLast", ""},
      {37, 2, "mnNoteTop", ""},
      // Other modifiers, other keys and Ctrl with letters do nothing here.
      {'I', 1, "", ""}, {'I', 4, "", ""}, {'I', 3, "", ""}, {39, 1, "", ""}, {39, 3, "", ""},
      {'C', 2, "", ""}, {'Z', 2, "", ""}, {'A', 0, "", ""}, {'V', 0, "", ""},  // no active note
  };
  M().ActiveNote() = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + "/" + std::to_string(c.shift));
    ran.clear();
    View().popups.clear();
    RollKeyUp(M(), c.key, c.shift);
    EXPECT_EQ(ran, c.command.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.command});
    ASSERT_EQ(View().popups.size(), c.popup.empty() ? 0u : 1u);
    if (!c.popup.empty()) {
      EXPECT_EQ(View().popups[0].menu, c.popup);
    }
  }
  // A disabled mode button is not pressed.
  ran.clear();
  M().Commands().SetEnabled("optMode", false);
  RollKeyUp(M(), 'H', 0);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(Steps(), 0);
}

// A key acts as it was pressed, whichever of it and its modifier comes up
// first: a letter pressed with Ctrl held (the main window's shortcut takes
// it) runs nothing here, the roll's own Ctrl keys run their Ctrl command, and
// a key pressed alone runs its plain command even with Ctrl held at its release.
TEST_F(RollKeysTest, AKeyActsWithTheModifiersOfItsPressWhicheverComesUpFirst) {
  SetSong({"か", "R", "さ"});
  LoadBank();
  std::vector<std::string>& ran =
      Record({"mnNoteBack", "mnNoteNext", "mnAutoBibrato", "mnOmakase", "mnAutoComb", "mnShowCurve",
              "mnAutoPitch", "chkView", "mnToneProp", "mnNoteLast", "mnNoteTop"});
  struct Case {
    int key, pressed;
    std::string command, popup;
  } cases[] = {
      {'B', 2, "", ""}, {'G', 2, "", ""}, {'H', 2, "", ""}, {'I', 2, "", ""},
      {'N', 2, "", ""}, {'O', 2, "", ""}, {'U', 2, "", ""}, {'V', 2, "", ""},
      {'X', 2, "", ""}, {'Y', 2, "", ""}, {'Z', 2, "", ""},
      {13, 2, "mnToneProp", ""}, {37, 2, "mnNoteTop", ""}, {39, 2, "mnNoteLast", ""},
      {'V', 0, "", "mnTest3"}, {'X', 0, "mnShowCurve", ""}, {39, 0, "mnNoteNext", ""},
  };
  for (const Case& c : cases) {
    // Released with no modifier (Ctrl let go first, or never held) and with
    // Ctrl held (the key let go first, or Ctrl pressed after the key).
    for (const int released : {0, 2}) {
      SCOPED_TRACE(std::to_string(c.key) + " pressed " + std::to_string(c.pressed) + " released " +
                   std::to_string(released));
      M().ActiveNote() = 0;
      ran.clear();
      View().popups.clear();
      RollKeyDown(M(), c.key, c.pressed);
      RollKeyUp(M(), c.key, released);
      EXPECT_EQ(ran, c.command.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.command});
      ASSERT_EQ(View().popups.size(), c.popup.empty() ? 0u : 1u);
      if (!c.popup.empty()) {
        EXPECT_EQ(View().popups[0].menu, c.popup);
      }
    }
  }
  EXPECT_EQ(Steps(), 0);
}

// Once the roll has lost the focus, the release of a key it saw go down
// goes elsewhere: a later release on the roll goes by the modifiers held then.
TEST_F(RollKeysTest, LosingTheFocusForgetsTheKeysSeenGoingDown) {
  SetSong({"か", "R", "さ"});
  LoadBank();
  std::vector<std::string>& ran = Record({"mnToneProp", "mnNoteNext", "mnNoteLast"});
  struct Case {
    int key, pressed, released;
    std::string command, popup;
  } cases[] = {
      {'V', 2, 0, "", "mnTest3"},  // plain V, not the main window's Ctrl+V
      {13, 2, 0, "", ""},          // plain Enter, not the note's properties
      {39, 0, 2, "mnNoteLast", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    M().ActiveNote() = 0;
    ran.clear();
    View().popups.clear();
    RollKeyDown(M(), c.key, c.pressed);
    RollFocusLost(M());
    RollKeyUp(M(), c.key, c.released);
    EXPECT_EQ(ran, c.command.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.command});
    ASSERT_EQ(View().popups.size(), c.popup.empty() ? 0u : 1u);
    if (!c.popup.empty()) {
      EXPECT_EQ(View().popups[0].menu, c.popup);
    }
  }
  EXPECT_EQ(Steps(), 0);
}

// A release the roll saw no press of acts with the modifiers held at the
// release, not with those of an earlier press of that key or of another key
// still held.
TEST_F(RollKeysTest, AReleaseWithoutAPressActsWithItsOwnModifiers) {
  SetSong({"か", "R", "さ"});
  std::vector<std::string>& ran = Record({"mnNoteNext", "mnNoteLast", "mnShowCurve"});
  struct Key {
    char kind;  // 'D' down, 'U' up
    int key, shift;
  };
  struct Case {
    const char* what;
    std::vector<Key> before;  // what happened first
    Key release;
    std::string command;
  } cases[] = {
      {"the key pressed with Ctrl and released before", {{'D', 'X', 2}, {'U', 'X', 2}}, {'U', 'X', 0}, "mnShowCurve"},
      {"another key held with Ctrl", {{'D', 39, 2}}, {'U', 'X', 0}, "mnShowCurve"},
      {"another key held alone, this one with Ctrl", {{'D', 'X', 0}}, {'U', 39, 2}, "mnNoteLast"},
      {"another key held with Ctrl, this one alone", {{'D', 'X', 2}}, {'U', 39, 0}, "mnNoteNext"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RollFocusLost(M());
    for (const Key& k : c.before) (k.kind == 'D' ? RollKeyDown : RollKeyUp)(M(), k.key, k.shift);
    ran.clear();
    RollKeyUp(M(), c.release.key, c.release.shift);
    EXPECT_EQ(ran, std::vector<std::string>{c.command});
  }
}

TEST_F(RollKeysTest, ZTogglesTheParametersTwiceBackAndVOpensTheAliasesOfTheActiveNote) {
  SetSong({"か", "R", "さ"});
  const int16_t params = M().Roll().View.ShowNoteParams;
  RollKeyUp(M(), 'Z', 0);
  EXPECT_EQ(M().Roll().View.ShowNoteParams, 1 - params);
  RollKeyUp(M(), 'Z', 0);
  EXPECT_EQ(M().Roll().View.ShowNoteParams, params);

  LoadBank();
  ClickNote(0);
  ASSERT_EQ(M().ActiveNote(), 0);
  View().popups.clear();
  RollKeyUp(M(), 'V', 0);
  ASSERT_EQ(View().popups.size(), 1u);
  EXPECT_EQ(View().popups[0].menu, "mnTest3");
  EXPECT_EQ(View().menuLists["mnW0"], (std::vector<std::string>{"か", "か強", "- か"}));
}

TEST_F(RollKeysTest, AliasPopupChoosesOneStepAndSkipsUnchangedOrUnknownLyrics) {
  SetSong({"か", "R", "さ", "zz"});
  LoadBank();
  // A lyric the bank does not know opens nothing and keeps the active note.
  M().ActiveNote() = 2;
  ShowAliasMenu(M(), 3);
  EXPECT_TRUE(View().popups.empty());
  EXPECT_EQ(M().ActiveNote(), 2);

  ShowAliasMenu(M(), 0);
  EXPECT_EQ(M().ActiveNote(), 0);
  ASSERT_TRUE(M().Trigger("mnW0", 1));  // "か" again: nothing recorded
  EXPECT_EQ(Steps(), 0);
  EXPECT_FALSE(M().Editor().ProjectModified());
  ASSERT_TRUE(M().Trigger("mnW0", 2));
  EXPECT_EQ(M().Song().Words[0], "か強");
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(LastCaption(), "歌詞の変更");
  EXPECT_TRUE(M().Editor().ProjectModified());
  M().Trigger("mnUndo");
  EXPECT_EQ(M().Song().Words[0], "か");

  // A later popup with one alias leaves exactly one entry.
  ShowAliasMenu(M(), 2);
  EXPECT_EQ(View().menuLists["mnW0"], std::vector<std::string>{"さ"});
  ASSERT_TRUE(M().Trigger("mnW0", 2));  // an item beyond the list does nothing
  EXPECT_EQ(M().Song().Words[2], "さ");

  // A Shift + right click on a note opens the same popup for that note.
  canvas::PointerEvent e;
  e.button = canvas::kButtonRight;
  e.shift = canvas::kShiftKey;
  e.x = Box(0).left + 30;
  e.y = Box(0).top + 15;
  View().popups.clear();
  M().RollPress(e);
  M().RollRelease(e);
  ASSERT_EQ(View().popups.size(), 1u);
  EXPECT_EQ(View().popups[0].menu, "mnTest3");
  EXPECT_EQ(M().ActiveNote(), 0);
}

TEST_F(RollKeysTest, DoubleClickOpensTheLyricBoxOverThePressedNoteOnly) {
  SetSong({"か", "R", "さ"});
  RollDoubleClick(M());  // no press took a note
  EXPECT_FALSE(Box1().visible);

  DoubleClickNote(2);
  ASSERT_TRUE(Box1().visible);
  EXPECT_EQ(Box1().left, Box(2).left);
  EXPECT_EQ(Box1().top, Box(2).top);
  EXPECT_EQ(Box1().text, "さ");
  EXPECT_EQ(Box1().width, 1035);
  EXPECT_EQ(Box1().height, 255);
  EXPECT_EQ(M().Song().SelStart, 2);
  ASSERT_FALSE(View().lyricBoxes.empty());
  EXPECT_TRUE(View().lyricBoxes.back().visible);
  LyricBoxEscape(M());
  EXPECT_FALSE(Box1().visible);
  EXPECT_FALSE(View().lyricBoxes.back().visible);
  EXPECT_EQ(View().lastFocus, "Picture2");
  EXPECT_EQ(M().Song().Words[2], "さ");
  EXPECT_EQ(Steps(), 0);

  // A note that begins left of the view gets the box at the roll's edge.
  M().Roll().Layout.NoteLayout[0].left = -300;
  ShowLyricBox(M(), 0);
  EXPECT_EQ(Box1().left, 0);
  LyricBoxEscape(M());

  // The band under a note opens the property dialog only with the curve
  // view and the parameters shown, and never the lyric box.
  std::vector<std::string>& ran = Record({"mnToneProp"});
  struct Case {
    bool curve;
    int16_t params;
    bool dialog;
  } cases[] = {{false, 1, false}, {true, 0, false}, {true, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.curve * 2 + c.params);
    ran.clear();
    M().Roll().View.ShowCurve = c.curve;
    M().Roll().View.ShowNoteParams = c.params;
    ClickNote(2, true);
    ASSERT_TRUE(M().Gestures().State().PressBelowNote);
    RollDoubleClick(M());
    EXPECT_EQ(ran.size(), c.dialog ? 1u : 0u);
    EXPECT_FALSE(M().Gestures().State().PressBelowNote);
    EXPECT_FALSE(Box1().visible);
  }
}

TEST_F(RollKeysTest, ALyricCp932CannotHoldIsRefusedAtEveryEntryWithItsCharacters) {
  struct Case {
    const char* how;
    std::function<void()> enter;
    bool boxStaysOpen;
  };
  const Case cases[] = {
      // The message box takes the focus from the lyric box while it is up.
      {"lyric box, Enter",
       [&] {
         DoubleClickNote(0);
         LyricBoxEdited(M(), "か한🎵");
         Ui().whileMessageShown = [&] { LyricBoxFocusLost(M()); };
         LyricBoxEnter(M());
         Ui().whileMessageShown = nullptr;
       },
       true},
      {"lyric box, focus lost",
       [&] { DoubleClickNote(0); LyricBoxEdited(M(), "か한🎵"); LyricBoxFocusLost(M()); }, false},
      {"entry line, insert", [&] { M().SetEntryLineText("か 한🎵"); M().Trigger("cmdLyricIns"); }, false},
      {"entry line, replace", [&] { M().SetEntryLineText("한🎵 た"); M().Trigger("cmdLyricRepl"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    SetSong({"か", "さ"});
    const int32_t steps = Steps();
    Ui().messages.clear();
    c.enter();
    EXPECT_EQ(M().Song().Words, (std::vector<std::string>{"か", "さ"}));
    EXPECT_EQ(Steps(), steps);
    EXPECT_FALSE(M().Editor().ProjectModified());
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_NE(Ui().messages[0].text.find("한🎵"), std::string::npos) << Ui().messages[0].text;
    EXPECT_EQ(Box1().visible, c.boxStaysOpen);
    if (c.boxStaysOpen) {
      EXPECT_EQ(View().lastFocus, "Text1");
    }
    LyricBoxEscape(M());
  }
  // Kanji, NEC special characters and half-width kana all have a place.
  SetSong({"か", "さ"});
  Ui().messages.clear();
  DoubleClickNote(0);
  LyricBoxEdited(M(), "声①ｱ");
  LyricBoxEnter(M());
  EXPECT_EQ(M().Song().Words[0], "声①ｱ");
  EXPECT_TRUE(Ui().messages.empty());
}

// After Enter refused the box's lyric, the box stays open for mending; left
// as it was, it closes at the next click anywhere without a second message
// and the note keeps its lyric. A mended lyric is committed as usual.
TEST_F(RollKeysTest, ALyricRefusedAtEnterIsToldOnceAndLeavesTheNoteAsItWas) {
  struct Case {
    const char* how;
    std::string mended;  // typed after the refusal; empty: nothing typed
    bool pressOnRoll;    // the click lands on the roll, or elsewhere
    std::string lyric;
    size_t messages;
    int32_t steps;
  } cases[] = {
      {"click elsewhere", "", false, "か", 1, 0},
      {"click on the roll", "", true, "か", 1, 0},
      {"mended, then click elsewhere", "た", false, "た", 1, 1},
      {"another refused text", "x¥", false, "か", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    SetSong({"か", "さ"});
    const int32_t steps = Steps();
    Ui().messages.clear();
    DoubleClickNote(0);
    LyricBoxEdited(M(), "¥");
    Ui().whileMessageShown = [&] { LyricBoxFocusLost(M()); };
    LyricBoxEnter(M());
    Ui().whileMessageShown = nullptr;
    ASSERT_TRUE(Box1().visible);
    ASSERT_EQ(Ui().messages.size(), 1u);
    if (!c.mended.empty()) LyricBoxEdited(M(), c.mended);
    if (c.pressOnRoll) {
      canvas::PointerEvent e;
      e.button = canvas::kButtonLeft;
      e.x = Box(1).left + 30;
      e.y = Box(1).top + 15;
      M().RollPress(e);
      M().RollRelease(e);
    } else {
      LyricBoxFocusLost(M());
    }
    EXPECT_FALSE(Box1().visible);
    EXPECT_EQ(M().Song().Words[0], c.lyric);
    EXPECT_EQ(Ui().messages.size(), c.messages);
    EXPECT_EQ(Steps(), steps + c.steps);
    EXPECT_EQ(M().Editor().ProjectModified(), c.steps > 0);
  }
}

TEST_F(RollKeysTest, EnterCommitsOneStepAndMovesToTheNextSungNote) {
  SetSong({"か", "R", "さ", "し"});
  DoubleClickNote(0);
  LyricBoxEdited(M(), "た");
  LyricBoxEnter(M());
  EXPECT_FALSE(Box1().visible);
  EXPECT_EQ(M().Song().Words[0], "た");
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(LastCaption(), "歌詞の変更");
  EXPECT_TRUE(M().Editor().ProjectModified());
  EXPECT_EQ(M().Song().SelStart, 2);  // past the rest
  EXPECT_EQ(M().ActiveNote(), 2);
  EXPECT_EQ(View().lastFocus, "Picture2");

  // Unchanged: nothing recorded, the selection still moves on.
  ShowLyricBox(M(), 2);
  LyricBoxEnter(M());
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(M().Song().SelStart, 3);
  // On the last sung note the selection stays.
  ShowLyricBox(M(), 3);
  LyricBoxEdited(M(), "す");
  LyricBoxEnter(M());
  EXPECT_EQ(Steps(), 2);
  EXPECT_EQ(M().Song().SelStart, 3);
  // The focus loss that follows Enter does nothing.
  LyricBoxFocusLost(M());
  EXPECT_EQ(Steps(), 2);

  M().Trigger("mnUndo");
  M().Trigger("mnUndo");
  EXPECT_EQ(M().Song().Words, (std::vector<std::string>{"か", "R", "さ", "し"}));

  // With the selection past the song Enter only clears the active note.
  M().Entry().lyricBox.visible = true;
  M().Song().SelStart = 7;
  LyricBoxEnter(M());
  EXPECT_EQ(M().ActiveNote(), -1);
  EXPECT_EQ(M().Song().SelStart, 4);
  EXPECT_EQ(M().Song().SelEnd, 4);
}

// A press on the roll while the box is open commits through the box's own
// path: one step, the project marked modified (not a silent change).
TEST_F(RollKeysTest, FocusLossAndAPressOnTheRollCommitAsOneStep) {
  SetSong({"か", "R", "さ"});
  DoubleClickNote(0);
  LyricBoxEdited(M(), "た");
  LyricBoxFocusLost(M());
  EXPECT_FALSE(Box1().visible);
  EXPECT_EQ(M().Song().Words[0], "た");
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(M().Song().SelStart, 0);  // the focus loss does not move on
  LyricBoxFocusLost(M());              // a second loss: nothing
  EXPECT_EQ(Steps(), 1);

  M().Editor().SetModified(false);
  DoubleClickNote(2);
  LyricBoxEdited(M(), "ち");
  canvas::PointerEvent e;
  e.button = canvas::kButtonLeft;
  e.x = Box(0).left + 30;
  e.y = Box(0).top + 15;
  M().RollPress(e);
  EXPECT_FALSE(Box1().visible);
  EXPECT_EQ(M().Song().Words[2], "ち");
  EXPECT_EQ(Steps(), 2);
  EXPECT_EQ(LastCaption(), "歌詞の変更");
  EXPECT_TRUE(M().Editor().ProjectModified());
  M().RollRelease(e);
  EXPECT_EQ(Steps(), 2);
  M().Trigger("mnUndo");
  EXPECT_EQ(M().Song().Words[2], "さ");
}

// A box left open when the song is replaced closes without writing its
// lyric into the new song.
TEST_F(RollKeysTest, ANewSongClosesTheLyricBoxUnwritten) {
  SetSong({"か", "さ"});
  DoubleClickNote(1);
  LyricBoxEdited(M(), "た");
  M().NewProject();
  SetSong({"ら", "り"});
  M().Song().SelStart = M().Song().SelEnd = 1;
  EXPECT_FALSE(Box1().visible);
  EXPECT_FALSE(View().lyricBoxes.back().visible);
  ClickNote(0);
  LyricBoxFocusLost(M());
  EXPECT_EQ(M().Song().Words, (std::vector<std::string>{"ら", "り"}));
  EXPECT_EQ(Steps(), 0);
}

TEST_F(RollKeysTest, PopupEntriesInsertCutAndForward) {
  SetSong({"か", "さ"});
  M().View().DefaultLength = 960;
  // Insert one note: the text asked for, before SelStart, one step.
  M().Song().SelStart = M().Song().SelEnd = 1;
  Ui().inputAnswers = {std::optional<std::string>("R")};
  ASSERT_TRUE(M().Trigger("mnToneIns"));
  EXPECT_EQ(Ui().inputShown.back(), "R");
  EXPECT_EQ(Ui().inputCaptions.back(), "挿入する音を入力");
  EXPECT_EQ(M().Song().Words, (std::vector<std::string>{"か", "R", "さ"}));
  EXPECT_EQ(M().Song().Lengs[1], 960);
  EXPECT_EQ(M().Song().Notes[1], 36);
  EXPECT_EQ(M().Song().SelStart, 1);
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(LastCaption(), "ノートの挿入");
  M().Trigger("mnUndo");
  EXPECT_EQ(M().Song().Words, (std::vector<std::string>{"か", "さ"}));
  M().Trigger("mnRedo");
  EXPECT_EQ(M().Song().Words, (std::vector<std::string>{"か", "R", "さ"}));
  // Cancel changes nothing; nothing selected appends at the end.
  ASSERT_TRUE(M().Trigger("mnToneIns"));
  EXPECT_EQ(M().Song().NoteCount(), 3);
  M().Song().SelStart = M().Song().SelEnd = 3;
  Ui().inputAnswers = {std::optional<std::string>("ら")};
  ASSERT_TRUE(M().Trigger("mnToneIns"));
  EXPECT_EQ(M().Song().Words.back(), "ら");
  EXPECT_EQ(M().Song().SelStart, 3);

  // Cut copies the selection and deletes it as one step.
  const int32_t before = Steps();
  M().Song().SelStart = 0;
  M().Song().SelEnd = 1;
  ASSERT_TRUE(M().Trigger("mnToneCut"));
  EXPECT_EQ(M().Editor().Clip().ClipCount, 2);
  EXPECT_EQ(M().Song().Words, (std::vector<std::string>{"さ", "ら"}));
  EXPECT_EQ(Steps(), before + 1);

  // The other entries run their menu commands.
  std::vector<std::string>& ran = Record({"mnPlayTemp", "mnPlayAgain", "mnCopy", "mnPaste", "mnDelete"});
  struct Case {
    const char* entry;
    std::vector<std::string> commands;
  } cases[] = {{"mnToneGen", {"mnPlayTemp"}}, {"mnTonePlay", {"mnPlayAgain"}},
               {"mnToneCpy", {"mnCopy"}},     {"mnTonePaste", {"mnPaste"}},
               {"mnNotePaste", {"mnPaste"}},  {"mnToneDel", {"mnDelete"}},
               {"mnToneCut", {"mnCopy", "mnDelete"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    ran.clear();
    ASSERT_TRUE(M().Trigger(c.entry));
    EXPECT_EQ(ran, c.commands);
  }
}

}  // namespace
}  // namespace nesk
