// The main window's menus and controls offscreen: the lyric search with the
// program's comparison, the view controls, the project settings dialog, the
// plug-in menu and the note dialogs opened on the selection.
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include "form1_fixture.h"
#include "song_words.h"
#include "forms_test_util.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Navigation.h"
#include "platform/text_codec.h"
#include "services/Instance.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"

namespace nesk {
namespace {

using test::Child;
using test::WhenModal;

// Builds a real main window in each test, starts its model with an empty command line, works it
// through menu actions, buttons, mouse or keys, and then compares the model, the editor settings
// and the undo history. A dialog runs inside the trigger or click that opens it, so its answer is
// handed to WhenModal beforehand and the checks follow once the call returns. EditorSettings() is
// reached without a window, so what one window changes there can still hold for the next. The
// tests end by closing their window through the fixture, with the answer to a question about
// saving already set.
class Form1MenusTest : public test::Form1Fixture {
 protected:
  // Fills the song data directly, so the grid and the notes are redrawn by hand afterwards;
  // otherwise the roll would still show the song from before.
  static void SetSong(Form1& window, const std::vector<std::string>& words) {
    test::FillSong(window.Model().Song(), words, 480, 60);
    window.Model().DrawRollGrid();
    window.Model().RedrawNotes();
  }
  // Closes the window without the question about saving.
  void Close(Form1& window) {
    // The answer has to be in place before close(), because a question would be asked and answered
    // inside that call. close() returns true only if the window accepted it.
    boxes.answer = BoxAnswer::No;
    EXPECT_TRUE(window.close());
  }
};

// Checks the matcher by itself on pairs of strings first, then through the search item, where the
// selected note shows which lyric was found.
TEST_F(Form1MenusTest, TheLyricSearchComparesAsTheLocaleDoes) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  const LyricMatcher& contains = CurrentLyricMatcher();
  struct Case {
    const char* lyric;
    const char* text;
    bool found;
  };
  // The matcher looks for the text inside the lyric, ignoring letter case, full or half width, and
  // hiragana against katakana. A voiced mark does count: か does not match が, while half-width ｶ
  // and its separate mark together match the single character が. The last row fixes the direction:
  // the lyric "a" does not contain the longer "ab".
  const Case cases[] = {
      {"ka", "KA", true},    {"KA", "ka", true},   {"カ", "か", true},   {"か", "カ", true},
      {"たかい", "カ", true}, {"ｶﾞ", "が", true},   {"ｋａ", "ka", true},  {"か", "が", false},
      {"ka", "kb", false},   {"a", "ab", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lyric) + " / " + c.text);
    EXPECT_EQ(contains(c.lyric, c.text), c.found);
  }

  // The search menu finds through it.
  SetSong(window, {"R", "ka", "が", "カ"});
  // Note 0 is the rest "R", so "KA" first matches note 1, "ka", by ignoring case.
  window.Model().SetEntryLineText("KA");
  window.findChild<QAction*>("mnSearch")->trigger();
  EXPECT_EQ(window.Model().Song().SelStart, 1);
  // This search goes on from note 1. It passes over note 2, が, because of the voiced mark, and
  // stops at note 3, カ, which differs from か only in its script.
  window.Model().SetEntryLineText("か");
  window.findChild<QAction*>("mnSearch")->trigger();
  EXPECT_EQ(window.Model().Song().SelStart, 3);
  EXPECT_TRUE(boxes.shown.empty());
  Close(window);
}

// Works each control as a user would and reads the result from the model or the settings, not from
// the control alone.
TEST_F(Form1MenusTest, TheModeButtonsLengthListAndMultiMovePanelReachTheModel) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QToolButton* draw = nullptr;
  // The mode buttons share one object name and differ only in their "index" property, so the draw
  // button is picked by index 1.
  for (QToolButton* b : window.findChildren<QToolButton*>("optMode"))
    if (b->property("index").toInt() == 1) draw = b;
  ASSERT_NE(draw, nullptr);
  draw->click();
  EXPECT_TRUE(window.Model().Roll().View.DrawMode);

  auto* combo = Child<QComboBox>(&window, "Combo1");
  ASSERT_EQ(combo->count(), 11);
  EXPECT_EQ(combo->currentIndex(), 2);
  // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user, so
  // the signal is emitted by hand on the next line to reach the window's handler.
  combo->setCurrentIndex(4);
  emit combo->activated(4);
  EXPECT_EQ(window.Model().View().DefaultLength, 960);

  // The Mode2 switch shows the trace switch and turns the curve view on.
  EditorSettings().Mode2 = false;
  auto* mode2 = window.findChild<QAction*>("chkAutoPitchMode2");
  auto* trace = window.findChild<QAction*>("chkTraceMode");
  ASSERT_NE(mode2, nullptr);
  ASSERT_NE(trace, nullptr);
  EXPECT_FALSE(trace->isVisible());
  // Mode2 was set to false above, so this first trigger switches it on and the second one below
  // switches it off again.
  mode2->trigger();
  EXPECT_TRUE(EditorSettings().Mode2);
  EXPECT_TRUE(mode2->isChecked());
  EXPECT_TRUE(trace->isVisible());
  EXPECT_TRUE(window.Model().Roll().View.ShowCurve);
  EXPECT_TRUE(Child<QAbstractButton>(&window, "chkCurve")->isChecked());
  mode2->trigger();
  EXPECT_FALSE(EditorSettings().Mode2);
  EXPECT_FALSE(trace->isVisible());

  auto* panel4 = Child<QLabel>(&window, "StatusBar1Panel4");
  // The starting value is whatever the settings hold, so the checks are relative to it: the panel
  // has text exactly while MultiMove is on, and one click turns both over.
  const bool multiMove = EditorSettings().MultiMove;
  EXPECT_EQ(panel4->text().isEmpty(), !multiMove);
  QTest::mouseClick(panel4, Qt::LeftButton);
  EXPECT_EQ(EditorSettings().MultiMove, !multiMove);
  EXPECT_EQ(panel4->text().isEmpty(), multiMove);
  Close(window);
}

// Compares the visible items by object name and caption, so an unexpected entry, a missing one or
// a changed order shows up in the list.
TEST_F(Form1MenusTest, WithoutPluginsThePluginMenuShowsOnlyItsPlaceholder) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  auto* parent = window.findChild<QMenu*>("mnPluginParent");
  ASSERT_NE(parent, nullptr);
  std::vector<std::string> shown;
  for (QAction* a : parent->actions()) {
    // Hidden actions stay in the menu's action list, so they have to be left out to get what a
    // user sees.
    if (!a->isVisible()) continue;
    shown.push_back(a->objectName().toStdString() + ":" + a->text().toStdString());
  }
  // The separator has an object name but no text, which is why its entry ends at the colon.
  EXPECT_EQ(shown, (std::vector<std::string>{"mnPlugin:(なし)", "mnSepalator33:", "mnPluginReload:リロード(&R)",
                                             "mnPluginFolder:プラグインフォルダを開く(&O)"}));
  // Reloading still finds nothing.
  window.findChild<QAction*>("mnPluginReload")->trigger();
  // Four is the number of entries in the list above; a reload that added a second placeholder or
  // left an item behind would change it.
  int visible = 0;
  for (QAction* a : parent->actions()) visible += a->isVisible() ? 1 : 0;
  EXPECT_EQ(visible, 4);
  EXPECT_TRUE(boxes.shown.empty());
  Close(window);
}

// The project settings dialog from the Project menu: Cancel and the close box
// write nothing back, OK writes the edited fields.
TEST_F(Form1MenusTest, TheProjectSettingsDialogWritesBackOnlyOnOk) {
  enum class Ending { Cancel, CloseBox, Ok };
  for (Ending how : {Ending::Cancel, Ending::CloseBox, Ending::Ok}) {
    // The trace prints the ending as a number: 0 for Cancel, 1 for the close box, 2 for OK.
    SCOPED_TRACE(static_cast<int>(how));
    Form1 window;
    ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
    ProjectState& p = window.Model().Project();
    p.ProjectName = "うた";
    p.OutFile = "song.wav";
    p.Flags = "B50";
    // Cleared after the fields are filled in, so that ProjectModified at the end tells of the
    // dialog alone.
    window.Model().Editor().SetModified(false);
    // A copy, while p is a reference to the live project; comparing p with itself would prove
    // nothing.
    const ProjectState before = p;
    const bool useDll = EditorSettings().UseDLL;
    std::string opened;
    // Starts as the opposite of the expected value, so the check after the dialog fails if the
    // callback never ran.
    bool dllShown = !useDll;
    // All fields are edited for every ending, so Cancel and the close box have real changes to
    // throw away.
    WhenModal([&](QWidget* d) {
      opened = d->objectName().toStdString();
      Child<QLineEdit>(d, "txtProjectName")->setText("あたらしい");
      Child<QLineEdit>(d, "txtOutputWavName")->setText("mix");
      Child<QLineEdit>(d, "txtFlags")->setText("g-5 B50");
      auto* dll = Child<QCheckBox>(d, "chkUseReamplerDll");
      dllShown = dll->isChecked();
      // A click flips the box, so OK has to store the opposite of useDll whatever the setting was
      // at the start.
      dll->click();
      if (how == Ending::Cancel) Child<QPushButton>(d, "cmdCancel")->click();
      if (how == Ending::CloseBox) d->close();
      if (how == Ending::Ok) Child<QPushButton>(d, "cmdOK")->click();
    });
    window.findChild<QAction*>("mnProjSetting")->trigger();
    EXPECT_EQ(opened, "Form3");
    EXPECT_EQ(dllShown, useDll);
    if (how == Ending::Ok) {
      EXPECT_EQ(p.ProjectName, "あたらしい");
      // The name was typed as "mix", so OK adds the extension; likewise the flags typed as "g-5
      // B50" come back without their space.
      EXPECT_EQ(p.OutFile, "mix.wav");
      EXPECT_EQ(p.Flags, "g-5B50");
      EXPECT_EQ(EditorSettings().UseDLL, !useDll);
      EXPECT_TRUE(p.ProjectModified);
    } else {
      EXPECT_EQ(p.ProjectName, before.ProjectName);
      EXPECT_EQ(p.OutFile, before.OutFile);
      EXPECT_EQ(p.Flags, before.Flags);
      EXPECT_EQ(p.VoiceDir, before.VoiceDir);
      EXPECT_EQ(p.Tool1, before.Tool1);
      EXPECT_EQ(p.Tool2, before.Tool2);
      EXPECT_EQ(EditorSettings().UseDLL, useDll);
      EXPECT_FALSE(p.ProjectModified);
    }
    // Put back because the setting outlives this window; after the OK pass it would otherwise stay
    // flipped.
    EditorSettings().UseDLL = useDll;
    Close(window);
  }
}

// The voice picture shows the bank's image and a click on it its profile.
TEST_F(Form1MenusTest, TheVoicePictureShowsTheBankAndOpensItsProfile) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  std::filesystem::create_directory(In("kumo"));
  // The bank's text file is written in CP932, and its image line names a file in the bank's own
  // folder, so face.png is saved next to it.
  test::WriteBytes(In("kumo/character.txt"), Utf8ToCp932("name=くも\r\nimage=face.png\r\n"));
  QImage face(32, 32, QImage::Format_RGB32);
  face.fill(Qt::red);
  ASSERT_TRUE(face.save(Q(In("kumo/face.png"))));
  window.Model().Project().VoiceDir = In("kumo");
  // Setting VoiceDir only writes a field; this call reads the new bank and updates the picture.
  window.Model().ShowVoiceInfo();
  auto* image = Child<QLabel>(&window, "Image1");
  EXPECT_FALSE(image->pixmap().isNull());
  std::string opened;
  WhenModal([&](QWidget* d) {
    opened = d->objectName().toStdString();
    d->close();
  });
  QTest::mouseClick(image, Qt::LeftButton);
  EXPECT_EQ(opened, "frmVoiceProperty");
  // A bank without a picture clears it.
  window.Model().Project().VoiceDir = In("tmp");
  window.Model().ShowVoiceInfo();
  EXPECT_TRUE(image->pixmap().isNull());
  Close(window);
}

// The note property dialog and the pitch editor open on the selected note
// from the main window; OK with a change is one history step, Cancel none.
TEST_F(Form1MenusTest, TheNoteDialogsOpenOnTheSelectionAsOneStep) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  std::filesystem::create_directory(In("voice"));
  // The aliases あ and い are the lyrics used in the song below, so each note has an entry in the
  // bank.
  test::WriteBytes(In("voice/oto.ini"), Utf8ToCp932("a.wav=あ,10,20,-30,5,2\r\ni.wav=い,10,20,-30,5,2\r\n"));
  window.Model().Project().VoiceDir = In("voice");
  LoadOtoIni(In("voice"));
  SetSong(window, {"い", "あ", "い"});
  NoteSequence& song = window.Model().Song();
  // The fields are separated by tabs: the volume 80 is in field 1 and the pitch list in field 3.
  // The list ends in two zeros on purpose, so that OK in the pitch editor has something to change
  // even though nothing is edited there.
  song.Datas[1] = "\t80\t\t0Q120 15 -22 0 0\t\t";

  EditorSettings().Mode2 = false;  // outside Mode2 the pitch item opens the pitch editor
  // Returns a function instead of triggering at once, because the item may only be triggered after
  // WhenModal has been given its callback. The name is captured by value, since the returned
  // function outlives this call.
  const auto fromMenu = [&](const char* name) {
    return [&window, name] { window.findChild<QAction*>(name)->trigger(); };
  };
  struct Case {
    const char* what;
    std::function<void()> open;
    const char* dialog;
    bool ok;
  };
  const Case cases[] = {
      {"property, cancel", fromMenu("mnToneProp"), "frmNoteProperty", false},
      {"property, ok", fromMenu("mnToneProp"), "frmNoteProperty", true},
      {"selection property, ok", fromMenu("mnPropRange"), "frmNoteProperty", true},
      {"pitch editor, cancel", fromMenu("mnTonePitch"), "Form2", false},
      {"pitch editor, ok", fromMenu("mnTonePitch"), "Form2", true},
  };
  // Differs from the note's 80, so the first OK in the property dialog is a real change.
  int volume = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set again for each case, so that a selection moved by an earlier command, undo or redo
    // cannot send the dialog to another note.
    song.SelStart = song.SelEnd = 1;
    const NoteSequence before = song;
    // Taken for each case, because the accepted cases before it leave their steps in the history.
    const int32_t steps = window.Model().Editor().History().UndoCount;
    std::string opened, title;
    WhenModal([&](QWidget* d) {
      opened = d->objectName().toStdString();
      title = d->windowTitle().toStdString();
      if (c.ok && opened == "frmNoteProperty") {
        auto* box = Child<QLineEdit>(d, "txtVolume");
        box->setFocus();
        // insert() replaces the selected text, so 80 becomes 70; without the selection the new
        // digits would be added to the old ones.
        box->selectAll();
        box->insert(QString::number(volume));
      }
      Child<QPushButton>(d, c.ok ? "cmdOK" : "cmdCancel")->click();
    });
    c.open();
    EXPECT_EQ(opened, c.dialog);
    // The message after << is evaluated only when the check fails, so shown[0] is not read while
    // the list is empty.
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
    if (opened == "frmNoteProperty") {
      EXPECT_NE(title.find("あ"), std::string::npos) << title;
    }
    // Cancel must leave both the history count and the data of every note as they were; the
    // remaining checks are for OK only.
    if (!c.ok) {
      EXPECT_EQ(window.Model().Editor().History().UndoCount, steps);
      EXPECT_EQ(song.Datas, before.Datas);
      continue;
    }
    EXPECT_EQ(window.Model().Editor().History().UndoCount, steps + 1);
    EXPECT_NE(song.Datas[1], before.Datas[1]);
    // The neighbours must not change, which shows that the dialog wrote to the selected note
    // alone.
    EXPECT_EQ(song.Datas[0], before.Datas[0]);
    EXPECT_EQ(song.Datas[2], before.Datas[2]);
    if (opened == "frmNoteProperty") {
      EXPECT_EQ(GetNoteDataField(song.Datas[1], kIntensity), std::to_string(volume));
    }
    if (opened == "Form2") {
      // The two trailing zeros of "0Q120 15 -22 0 0" are dropped when the list is written back,
      // and this is the change that makes the step.
      EXPECT_EQ(GetNoteDataField(song.Datas[1], kPitchList), "0Q120 15 -22");
    }
    // Undo must restore the data exactly. Redo then puts the change back, so the next case starts
    // from the changed note.
    window.Model().Trigger("mnUndo");
    EXPECT_EQ(song.Datas, before.Datas);
    window.Model().Trigger("mnRedo");
    EXPECT_NE(song.Datas[1], before.Datas[1]);
    // The redo left this volume in the note, so the next property case needs another one to count
    // as a change: the first OK writes 70, the second 69.
    --volume;
  }
  Close(window);
}

// The edit, view, search and navigation items: each exists with its caption,
// and its menu item, its key and its toolbar twin reach its command.
TEST_F(Form1MenusTest, MenuItemsKeysAndButtonsReachTheirCommands) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  window.show();
  // Qt runs a window's shortcuts only while that window is active, so the key checks below depend
  // on this and on the wait after it.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  struct Row {
    const char* name;
    const char* caption;
    QKeyCombination key;
    const char* button = nullptr;  // toolbar twin
  };
  // A default QKeyCombination holds Key_unknown, not an empty shortcut, so rows without a key are
  // compared with an empty QKeySequence further down.
  const QKeyCombination none;
  const Row rows[] = {
      {"mnUndo", "元に戻す(&U)", Qt::CTRL | Qt::Key_Z},
      {"mnRedo", "やり直す(&Y)", none},  // as the emptied history captions it
      {"mnPaste", "貼り付け(&P)", Qt::CTRL | Qt::Key_V},
      {"mnSelectAll", "全て選択(&A)", Qt::CTRL | Qt::Key_A},
      {"mnMoveUp", "選択部分を上へ移動(&U)", none},
      {"mnMoveDown", "選択部分を下へ移動(&D)", none},
      {"mnMoveNote", "選択部分を数値で移動(&N)...", none},
      {"mnNoteMerge", "ノート結合(&M)", Qt::CTRL | Qt::Key_U},
      {"mnQuontize", "クォンタイズ(&Q)...", none},
      {"mnRemoveR", "休符の除去(&J)...", none},
      {"mnNoteNext", "次の音符へ移動(&N)", Qt::CTRL | Qt::Key_N},
      {"mnNoteBack", "前の音符へ移動(&B)", Qt::CTRL | Qt::Key_B},
      {"mnNoteSelectTop", "選択範囲の先頭(&C)", none},
      {"mnNoteSelectEnd", "選択範囲の最後(&D)", none},
      {"mnNoteTop", "先頭の音符へ移動(&F)", none, "cmdNoteTop"},
      {"mnNoteLast", "最後の音符へ移動(&L)", none, "cmdNoteLast"},
      {"mnGotoTop", "先頭へ移動(&T)", none, "cmdGoTop"},
      {"mnGotoEnd", "最後へ移動(&E)", none, "cmdGoEnd"},
      {"mnZoomIn", "拡大(&I)", none, "cmdZoomIn"},
      {"mnZoomOut", "縮小(&O)", none, "cmdZoomOut"},
      {"mnMeasure4", "４拍子(&4)", none},
      {"mnMeasure3", "３拍子(&3)", none},
      {"mnHeightLarge", "縦幅を拡大(&L)", none, "cmdHeightLarge"},
      {"mnHeightSmall", "縦幅を縮小(&S)", none, "cmdHeightSmall"},
      {"mnShowCurve", "曲線を表示(&H)", Qt::Key_F4},
      {"mnSearch", "後へ検索(&F)", Qt::Key_F3},
      {"mnSearchRev", "前へ検索(&S)", Qt::SHIFT | Qt::Key_F3},
  };
  // Each command is replaced by a recorder of the same kind.
  CommandTable& table = window.Model().Commands();
  std::vector<std::string> hits;
  for (const Row& r : rows) {
    // The recorders outlive this loop pass, so each captures its own copy of the name; hits is
    // captured by reference and shared by all of them.
    const std::string name = r.name;
    if (table.IsToggle(name)) {
      table.AddToggle(name, [&hits, name] { hits.push_back(name); });
    } else {
      table.Add(name, [&hits, name] { hits.push_back(name); });
    }
    // A disabled QAction ignores trigger(), so a command that is off for an empty song or history
    // would never reach its recorder.
    table.SetEnabled(name, true);
  }
  // The two zoom buttons are enabled under their own names as well, since enabling the menu
  // commands above does not name them.
  for (const char* name : {"cmdZoomIn", "cmdZoomOut"}) table.SetEnabled(name, true);

  auto* roll = Child<QWidget>(&window, "Picture2");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto* item = window.findChild<QAction*>(r.name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), r.caption);
    EXPECT_EQ(item->shortcut(), r.key == none ? QKeySequence() : QKeySequence(r.key));
    hits.clear();
    item->trigger();
    // Comparing the whole list catches a command that runs twice as well as one that does not run
    // or is mixed up with another.
    EXPECT_EQ(hits, std::vector<std::string>{r.name});
    if (r.key != none) {
      hits.clear();
      // The key is sent to the roll, which has key handling of its own, so a single hit also shows
      // that roll and menu do not both answer it.
      roll->setFocus();
      QTest::keyClick(roll, r.key.key(), r.key.keyboardModifiers());
      EXPECT_EQ(hits, std::vector<std::string>{r.name}) << "key";
    }
    if (r.button) {
      hits.clear();
      Child<QAbstractButton>(&window, r.button)->click();
      EXPECT_EQ(hits, std::vector<std::string>{r.name}) << r.button;
    }
  }
  Close(window);
}

// A Ctrl letter typed on the roll runs its menu shortcut once and never the
// roll's own plain letter, whichever of Ctrl and the letter comes up first.
TEST_F(Form1MenusTest, ACtrlLetterOnTheRollRunsOnlyItsShortcutInEitherReleaseOrder) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  // A bank with aliases of か, so that a plain V on note 0 would open them.
  std::filesystem::create_directory(In("bank"));
  test::WriteBytes(In("bank/oto.ini"), Utf8ToCp932("ka.wav=か,0,40,0,30,10\r\nka2.wav=か強,0,40,0,30,10\r\n"));
  LoadOtoIni(In("bank"));
  SetSong(window, {"か", "さ"});
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  CommandTable& table = window.Model().Commands();
  std::vector<std::string> hits;
  // Besides the menu commands behind the Ctrl keys, the list holds others that must stay silent
  // here, so a stray plain letter leaves its name in hits.
  for (const char* command : {"mnUndo", "mnCut", "mnPaste", "mnNoteMerge", "mnNoteNext", "mnNoteBack", "mnShowCurve",
                              "mnAutoBibrato", "mnOmakase", "mnAutoComb", "mnAutoPitch", "chkView"}) {
    const std::string name = command;
    if (table.IsToggle(name)) {
      table.AddToggle(name, [&hits, name] { hits.push_back(name); });
    } else {
      table.Add(name, [&hits, name] { hits.push_back(name); });
    }
    table.SetEnabled(name, true);
  }
  // Indexed commands are recorded with their index, as in "optMode#1", so a stray mode change can
  // be told apart in the failure text.
  table.AddIndexed("optMode", [&hits](int32_t i) { hits.push_back("optMode#" + std::to_string(i)); });
  // A null shortcut means that Ctrl with that letter must run nothing at all, so the expected list
  // is empty.
  struct Case {
    Qt::Key key;
    const char* shortcut;  // the menu command of Ctrl and the key, if any
  } cases[] = {{Qt::Key_B, "mnNoteBack"}, {Qt::Key_G, nullptr},       {Qt::Key_H, nullptr},
               {Qt::Key_I, nullptr},      {Qt::Key_N, "mnNoteNext"}, {Qt::Key_O, nullptr},
               {Qt::Key_U, "mnNoteMerge"}, {Qt::Key_V, "mnPaste"},   {Qt::Key_X, "mnCut"},
               {Qt::Key_Y, nullptr},      {Qt::Key_Z, "mnUndo"}};
  auto* roll = Child<QWidget>(&window, "Picture2");
  for (const Case& c : cases) {
    for (const bool ctrlFirst : {true, false}) {
      SCOPED_TRACE(QKeySequence(c.key).toString().toStdString() + (ctrlFirst ? ", Ctrl up first" : ", key up first"));
      // Gives a plain V a note to act on and empties the alias list, so that an alias found
      // afterwards must come from this key press.
      window.Model().ActiveNote() = 0;
      window.Model().Entry().aliases.clear();
      hits.clear();
      roll->setFocus();
      QTest::keyPress(roll, c.key, Qt::ControlModifier);
      // With Ctrl up first, the letter's release arrives without a modifier and looks just like a
      // plain letter, so the roll has to remember how the key went down. In the other order the
      // release still carries Ctrl.
      if (ctrlFirst) {
        QTest::keyRelease(roll, Qt::Key_Control, Qt::NoModifier);
        QTest::keyRelease(roll, c.key, Qt::NoModifier);
      } else {
        QTest::keyRelease(roll, c.key, Qt::ControlModifier);
      }
      EXPECT_EQ(hits, c.shortcut ? std::vector<std::string>{c.shortcut} : std::vector<std::string>{});
      EXPECT_TRUE(window.Model().Entry().aliases.empty());  // no alias popup was filled
      QWidget* popup = QApplication::activePopupWidget();
      EXPECT_EQ(popup, nullptr) << popup->objectName().toStdString();
      // An open popup would take the keys of the following passes, so it is closed even though the
      // check above has already failed.
      if (popup) popup->close();
    }
  }
  Close(window);
}

// The envelope editor and the mode-2 dialog open from the main window on the
// selected notes; OK is one history step, Cancel none.
TEST_F(Form1MenusTest, TheEnvelopeAndMode2DialogsOpenOnTheSelectionAsOneStep) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  SetSong(window, {"あ", "い", "う"});
  NoteSequence& song = window.Model().Song();
  SetNoteOption(song.Datas[1], "PBS", "-40");
  SetNoteOption(song.Datas[1], "PBW", "80");
  struct Case {
    const char* what;
    const char* item;
    bool mode2;
    int32_t selStart, selEnd;
    const char* dialog;
    bool ok;
  };
  // The first number pair is the selection. One mode-2 case runs from note 2 back to note 1, so a
  // reversed selection has to work too; note 0 is in none of them.
  const Case cases[] = {
      {"envelope from the note menu, cancel", "mnEnvelope", false, 1, 1, "frmNotePropEx", false},
      {"envelope from the note menu, ok", "mnEnvelope", false, 1, 1, "frmNotePropEx", true},
      {"envelope from the selection menu, ok", "mnEnvEdit", false, 1, 1, "frmNotePropEx", true},
      {"mode-2 dialog, cancel", "mnTonePitch", true, 1, 2, "frmMode2", false},
      {"mode-2 dialog, ok", "mnTonePitch", true, 2, 1, "frmMode2", true},
      {"mode-2 dialog from the point popup, ok", "mnPBMode2Prop", true, 1, 1, "frmMode2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Mode2 decides what mnTonePitch opens: frmMode2 here, but the pitch editor Form2 while it is
    // off. It is therefore set for each case.
    SetMode2Box(window.Model(), c.mode2);
    song.Datas[1] = "\t\t\t\t\tPBS=-40\\nPBW=80";  // an empty timing field: OK writes ":"
    song.SelStart = c.selStart;
    song.SelEnd = c.selEnd;
    // Taken after the data and the selection are written, so those direct writes do not count as
    // changes made by the dialog.
    const NoteSequence before = song;
    const int32_t steps = window.Model().Editor().History().UndoCount;
    std::string opened;
    WhenModal([&](QWidget* d) {
      opened = d->objectName().toStdString();
      // Nothing is edited before the click, so the step counted for OK comes only from what the
      // dialog writes back by itself.
      Child<QPushButton>(d, c.ok ? "cmdOK" : "cmdCancel")->click();
    });
    window.findChild<QAction*>(c.item)->trigger();
    EXPECT_EQ(opened, c.dialog);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
    EXPECT_EQ(window.Model().Editor().History().UndoCount, steps + (c.ok ? 1 : 0));
    if (!c.ok) {
      EXPECT_EQ(song.Datas, before.Datas);
      continue;
    }
    // Only note 0 is compared, because a selection of notes 1 and 2 allows OK to change both of
    // them.
    EXPECT_EQ(song.Datas[0], before.Datas[0]);
    // One undo has to bring back every note, even when two were selected. There is no redo, so the
    // change does not carry over into the next case.
    window.Model().Trigger("mnUndo");
    EXPECT_EQ(song.Datas, before.Datas);
  }
  // Switched off again because the mode is kept in the settings and would outlive this window.
  SetMode2Box(window.Model(), false);
  Close(window);
}

}  // namespace
}  // namespace nesk
