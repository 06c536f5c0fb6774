// A walk through the main window as a user meets it, offscreen: every menu
// item, popup, separator and item list the window is meant to hold, with its
// name, caption, menu and key; each command item run once on a small song (a
// dialog it opens is closed at once, and the test records which one it was);
// the keys of the menus reaching their items; the roll's own keys.
#include <sys/mman.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <iostream>
#include <set>

#include "form1_fixture.h"
#include "forms_test_util.h"
#include "mainwindow/Form1.h"
#include "pianoroll/PianoRoll.h"
#include "pianoroll/RollWidgets.h"
#include "platform/text_codec.h"
#include "services/Instance.h"
#include "songdata/ProjectFile.h"

namespace nesk {
namespace {

using test::Child;

// Items and keys the window does not hold yet. Each row named here is left
// out of the checks below; remove a name once its item is on the window.
const std::set<std::string, std::less<>> kNotYetOnTheWindow = {};

// Items on the window whose command the model does not have, so they do
// nothing: mnVBRAdd, which the roll never shows.
const std::set<std::string, std::less<>> kWithoutCommand = {"mnVBRAdd"};

bool NotYet(std::string_view name) { return kNotYetOnTheWindow.count(name) != 0; }

enum class Kind { Command, Menu, Separator, List };

struct Item {
  const char* name;
  Kind kind;
  const char* caption;  // nullptr: the name alone is checked
  const char* parent;   // the menu that holds it, when it has a name; nullptr otherwise
  const char* opens;    // the window a run shows (objectName), or nullptr
};

constexpr Kind C = Kind::Command;
constexpr Kind M = Kind::Menu;
constexpr Kind S = Kind::Separator;
constexpr Kind L = Kind::List;

// The menu items of the main window, menu by menu. A run is made with the
// second note of あ い R う selected.
const Item kItems[] = {
    // File
    {"mnNew", C, "新規(&N)...", nullptr, "Form3"},
    {"mnOpen", C, "開く(&O)...", nullptr, nullptr},
    {"mnSave", C, "保存(&S)", nullptr, nullptr},
    {"mnSaveAt", C, "名前をつけて保存(&A)...", nullptr, nullptr},
    {"mnImport", C, "インポート(&I)...", nullptr, nullptr},
    {"mnSaveExport", C, "エクスポート(&E)...", nullptr, nullptr},
    {"mnAppendLoad", C, "追加で読込む(&P)...", nullptr, nullptr},
    {"mnRecentFiles", M, "最近使ったファイル(&R)", nullptr, nullptr},
    {"mnHistory", L, nullptr, "mnRecentFiles", nullptr},
    {"mnQuit", C, "終了(&Q)", nullptr, nullptr},
    // Edit
    {"mnEdit", M, "編集(&E)", nullptr, nullptr},
    {"mnUndo", C, "元に戻す(&U)", "mnEdit", nullptr},
    {"mnRedo", C, "やり直す(&Y)", "mnEdit", nullptr},  // the history's caption from the start
    {"mnCopy", C, nullptr, "mnEdit", nullptr},
    {"mnPaste", C, "貼り付け(&P)", "mnEdit", nullptr},
    {"mnDelete", C, nullptr, "mnEdit", nullptr},
    {"mnInsert", C, "Rを挿入(&I)", "mnEdit", nullptr},
    {"mnInsertFrom", C, "音リストを表示(&L)...", "mnEdit", "frmFromList"},
    {"mnSelectAll", C, "全て選択(&A)", "mnEdit", nullptr},
    {"mnSelectNotes", C, "始音から終音まで選択(&B)", "mnEdit", nullptr},
    {"mnMoveUp", C, "選択部分を上へ移動(&U)", "mnEdit", nullptr},
    {"mnMoveDown", C, "選択部分を下へ移動(&D)", "mnEdit", nullptr},
    {"mnMoveNote", C, "選択部分を数値で移動(&N)...", "mnEdit", "InputBoxDialog"},
    {"mnNoteMerge", C, "ノート結合(&M)", "mnEdit", nullptr},
    {"mnQuontize", C, "クォンタイズ(&Q)...", "mnEdit", "InputBoxDialog"},
    {"mnRemoveR", C, "休符の除去(&J)...", "mnEdit", nullptr},
    {"mnSelect", M, "選択範囲(&O)", "mnEdit", nullptr},
    {"mnCrossFadeEnv", C, "クロスフェード用Env(p2p3)(&N)", "mnSelect", nullptr},
    {"mnCrossFadeEnv14", C, "クロスフェード用Env(p1p4)(&M)", "mnSelect", nullptr},
    {"mnCorrectCrossFade", C, "クロスフェード最適化(&C)", "mnSelect", nullptr},
    {"mnResetEnvelop", C, "エンベロープを初期化(&R)", "mnSelect", nullptr},
    {"mnEnvEdit", C, "エンベロープ(&E)...", "mnSelect", "frmNotePropEx"},
    {"mnCorrectParams", C, "自動調整を適用する(&A)", "mnSelect", nullptr},
    {"mnForStretch", C, "Stretch補正(&S)", "mnSelect", nullptr},
    // View
    {"mnZoomIn", C, "拡大(&I)", nullptr, nullptr},
    {"mnZoomOut", C, "縮小(&O)", nullptr, nullptr},
    {"mnMeasure4", C, "４拍子(&4)", nullptr, nullptr},
    {"mnMeasure3", C, "３拍子(&3)", nullptr, nullptr},
    {"mnHeightLarge", C, "縦幅を拡大(&L)", nullptr, nullptr},
    {"mnHeightSmall", C, "縦幅を縮小(&S)", nullptr, nullptr},
    {"mnShowCurve", C, "曲線を表示(&H)", nullptr, nullptr},
    // Search
    {"mnSearch", C, "後へ検索(&F)", nullptr, nullptr},
    {"mnSearchRev", C, "前へ検索(&S)", nullptr, nullptr},
    {"mnNoteNext", C, "次の音符へ移動(&N)", nullptr, nullptr},
    {"mnNoteBack", C, "前の音符へ移動(&B)", nullptr, nullptr},
    {"mnNoteSelectTop", C, "選択範囲の先頭(&C)", nullptr, nullptr},
    {"mnNoteSelectEnd", C, "選択範囲の最後(&D)", nullptr, nullptr},
    {"mnNoteTop", C, "先頭の音符へ移動(&F)", nullptr, nullptr},
    {"mnNoteLast", C, "最後の音符へ移動(&L)", nullptr, nullptr},
    {"mnGotoTop", C, "先頭へ移動(&T)", nullptr, nullptr},
    {"mnGotoEnd", C, "最後へ移動(&E)", nullptr, nullptr},
    {"mnGotoLabel", C, "ラベルへ移動(&A)...", nullptr, nullptr},
    // Project
    {"mnProjSetting", C, "プロジェクトのプロパティ(&R)", nullptr, "Form3"},
    {"mnPropRange", C, "選択部分のﾌﾟﾛﾊﾟﾃｨ(&R)...", nullptr, "frmNoteProperty"},
    // Play
    {"mnPlayTemp", C, "選択部分を再生(&O)", nullptr, nullptr},
    {"mnPauseTemp", C, "一時停止(&P)", nullptr, nullptr},
    {"mnStopTemp", C, "停止(&O)", nullptr, nullptr},
    {"mnPlayAgain", C, nullptr, nullptr, nullptr},
    // Tools: the dialogs on the notes, the automatic tools, the settings and
    // voice-bank editors, the plug-ins.
    {"mnToneProp", C, "プロパティ", nullptr, "frmNoteProperty"},
    {"mnWordList", C, "音リスト...", nullptr, "frmFromList"},
    {"mnNoteTools", M, "組み込みツール(&U)", nullptr, nullptr},
    {"mnAutoBibrato", C, "波打たせる(&B)...", "mnNoteTools", "frmAutoBibrato"},
    {"mnAutoComb", C, "母音結合(&C)...", "mnNoteTools", "frmAutoCombine"},
    {"mnAutoPitch", C, "オートピッチ(&A)...", "mnNoteTools", "frmAutoPitch"},
    {"mnOmakase", C, "おま☆かせ(&M)...", "mnNoteTools", "frmOmakase"},
    {"mnRarivazIzariz", C, "&RarivazIzariz...", "mnNoteTools", "frmRarivazIzariz"},
    {"mnVolumeFunc", C, "&DuzaviDovirurerivo...", "mnNoteTools", "frmDuzaviDovirurerivo"},
    {"mnNoteDefaultBase", C, "基本設定(&B)...", nullptr, "frmDefaultProperty"},
    {"mnNoteDefaultEnv", C, "エンベロープ(&E)...", nullptr, "frmNotePropEx"},
    {"mnNoteDefaultPitch", C, "ピッチコントロール(&P)...", nullptr, "frmMode2"},
    {"mnEditAlias", C, "原音の設定(&S)...", nullptr, "frmVoicesetManager"},
    {"mnEditPrefixmap", C, "prefixmapを編集(&P)...", nullptr, "frmPrefixmap"},
    {"mnOptions", C, "オプション(&O)...", nullptr, "frmOptions"},
    {"mnPitchEdit", C, "ピッチエディタ(&P)...", "mnSelect", "Form2"},
    {"mnPluginParent", M, "プラグイン(&N)", nullptr, nullptr},
    {"mnPlugin", L, "(なし)", "mnPluginParent", nullptr},
    {"mnSepalator33", S, nullptr, "mnPluginParent", nullptr},
    {"mnPluginReload", C, "リロード(&R)", "mnPluginParent", nullptr},
    {"mnPluginFolder", C, "プラグインフォルダを開く(&O)", "mnPluginParent", nullptr},
    // Help
    {"mnShowReadme", C, "ReadMe.txt(&R)...", nullptr, nullptr},
    {"mnVersion", C, nullptr, nullptr, "Dialog"},
    // The note popup (a right click on notes).
    {"mnTest", M, "テスト", nullptr, nullptr},
    {"mnToneGen", C, "生成・再生♪", "mnTest", nullptr},
    {"mnTonePlay", C, "再生のみ♪", "mnTest", nullptr},
    {"mnCleanCache", C, "キャッシュをクリア", "mnTest", nullptr},
    {"mnToneCut", C, "切り取り", "mnTest", nullptr},
    {"mnToneCpy", C, "コピー", "mnTest", nullptr},
    {"mnTonePaste", C, "貼り付け", "mnTest", nullptr},
    {"mnToneDel", C, "削除", "mnTest", nullptr},
    {"mnSeparator25", S, nullptr, "mnTest", nullptr},
    {"mnEnvelope", C, "エンベロープ...", "mnTest", "frmNotePropEx"},
    {"mnTonePitch", C, "ピッチ...", "mnTest", "Form2"},
    {"mnSetTempo", C, "テンポ...", "mnTest", "InputBoxDialog"},
    // The popup of the roll outside the notes.
    {"mnTest2", M, "テスト２", nullptr, nullptr},
    {"mnToneIns", C, "挿入...", "mnTest2", nullptr},
    {"mnNotePaste", C, "貼り付け", "mnTest2", nullptr},
    {"mnSelectAll2", C, "全て選択", "mnTest2", nullptr},
    {"mnReleaseSelect", C, "選択解除", "mnTest2", nullptr},
    // The alias popup.
    {"mnTest3", M, "テスト３", nullptr, nullptr},
    {"mnW0", L, "0", "mnTest3", nullptr},
    // The Mode2 pitch point popup.
    {"mnTest4", M, "テスト４", nullptr, nullptr},
    {"mnCurve0", C, "S形", "mnTest4", nullptr},
    {"mnCurve1", C, "直線", "mnTest4", nullptr},
    {"mnCurve2", C, "R形", "mnTest4", nullptr},
    {"mnCurve3", C, "J形", "mnTest4", nullptr},
    {"mnSeparator34", S, nullptr, "mnTest4", nullptr},
    {"mnPBPAdd", C, "点を増やす", "mnTest4", nullptr},
    {"mnPBPDec", C, "点を減らす", "mnTest4", nullptr},
    {"mnVBRAdd", C, "ビブラートを追加", "mnTest4", nullptr},
    {"mnVBRDel", C, "ビブラートを解除", "mnTest4", nullptr},
    {"mnSeparator37", S, nullptr, "mnTest4", nullptr},
    {"mnPBMode2Prop", C, "設定...", "mnTest4", "Form2"},
    // The ruler popup.
    {"mnLabelTempo", M, "テスト（ラベル/テンポ）", nullptr, nullptr},
    {"mnJumper", M, "移動", "mnLabelTempo", nullptr},
    {"mnJump", L, "（なし）", "mnJumper", nullptr},
    {"mnSeparator35", S, nullptr, "mnJumper", nullptr},
    {"mnNoteSelectTop2", C, "選択範囲の先頭", "mnJumper", nullptr},
    {"mnNoteSelectEnd2", C, "選択範囲の最後", "mnJumper", nullptr},
    {"mnLabelAdd", C, "ここにラベルを追加", "mnLabelTempo", nullptr},
    {"mnLabelName", C, "ラベルを変更", "mnLabelTempo", nullptr},
    {"mnLabelDel", C, "ラベルを削除", "mnLabelTempo", nullptr},
    {"mnSeparator32", S, nullptr, "mnLabelTempo", nullptr},
    {"mnSetTempo2", C, "テンポ...", "mnLabelTempo", "InputBoxDialog"},
    {"mnTempoDel", C, "テンポを削除", "mnLabelTempo", nullptr},
};

// The main window's menu keys and the item each reaches.
const std::pair<const char*, const char*> kKeys[] = {
    {"F3", "mnSearch"},         {"Shift+F3", "mnSearchRev"}, {"F4", "mnShowCurve"},   {"F5", "mnPlayTemp"},
    {"F6", "mnPauseTemp"},      {"F7", "mnStopTemp"},        {"Ctrl+Z", "mnUndo"},    {"Ctrl+V", "mnPaste"},
    {"Ctrl+A", "mnSelectAll"},  {"Ctrl+U", "mnNoteMerge"},   {"Ctrl+N", "mnNoteNext"}, {"Ctrl+B", "mnNoteBack"},
    {"Ctrl+W", "mnSelectNotes"},
};

// The controls around the roll that the menus' commands come with.
const char* const kControls[] = {
    "Text1",      "Text2",           "txtTempo",          "chkCurve",        "chkView",
    "optMode",    "Combo1",          "chkAutoPitchMode2", "chkTraceMode",    "cmdRender",
    "cmdCrossFadeEnv", "cmdCrossFadeEnv2", "cmdCorrectCrossFade", "Picture2", "Picture4",
};

// Closes every modal dialog and popup as soon as it shows, remembering its
// name; a window shown without being modal is closed by Sweep().
class WindowCloser {
 public:
  WindowCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { CloseOne(); });
    timer_.start(5);
  }
  void CloseOne() {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      shown.push_back(popup->objectName().toStdString());
      popup->close();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
      shown.push_back(modal->objectName().toStdString());
      if (onModal && onModal(modal)) return;  // left open for now
      if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
      } else {
        modal->close();
      }
    }
  }
  void Sweep(QWidget* main) {
    QCoreApplication::processEvents();
    CloseOne();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w == main || !w->isVisible() || qobject_cast<QMenu*>(w)) continue;
      shown.push_back(w->objectName().toStdString());
      w->close();
    }
  }
  bool Saw(std::string_view name) const { return std::find(shown.begin(), shown.end(), name) != shown.end(); }

  std::vector<std::string> shown;
  // Runs on each modal dialog before it is closed; true leaves it open.
  std::function<bool(QWidget*)> onModal;

 private:
  QTimer timer_;
};

// Stands in for the desktop: keeps the paths the shell was asked to open.
class UrlSink : public QObject {
  Q_OBJECT
 public:
  std::vector<std::string> opened;
 public slots:
  void Open(const QUrl& url) { opened.push_back(url.toLocalFile().toStdString()); }
};

class WalkTest : public test::Form1Fixture {
 protected:
  void SetUp() override {
    test::Form1Fixture::SetUp();
    // The shell never opens anything from a test; the opened paths are kept.
    QDesktopServices::setUrlHandler("file", &urls_, "Open");
    // A voice bank of four samples.
    std::filesystem::create_directories(In("voice/bank"));
    WriteCp932File(In("voice/bank/oto.ini"), "あ.wav=あ,0,60,0,30,10\r\nい.wav=い,0,60,0,30,10\r\n"
                                             "う.wav=う,0,60,0,30,10\r\nか.wav=か,0,60,0,30,10\r\n");
    for (const char* name : {"あ", "い", "う", "か"}) {
      std::ofstream(In(std::string("voice/bank/") + name + ".wav")) << "RIFF";
    }
    ProjectSettings settings;
    settings.ProjectName = "歩く";
    settings.VoiceDir = In("voice/bank");
    settings.Tempo = 120;
    NoteSequence song;
    song.Words = {"あ", "い", "R", "う"};
    song.Notes = {36, 38, 0, 40};
    song.Lengs = {480, 480, 480, 480};
    song.Datas = {"", "", "", ""};
    WriteProjectFile(In("walk.nks"), settings, song);
  }
  void TearDown() override {
    QDesktopServices::unsetUrlHandler("file");
    test::Form1Fixture::TearDown();
  }

  // The walk's song, freshly opened, with its second note selected.
  void OpenSong(Form1& window) {
    MainWindowModel& m = window.Model();
    m.OpenProjectFile(In("walk.nks"));
    m.Song().SelStart = m.Song().SelEnd = 1;
    m.DrawRollGrid();
    m.RedrawNotes();
  }

  UrlSink urls_;
};

QMenu* MenuNamed(Form1& window, const char* name) { return window.findChild<QMenu*>(name); }

// Every item: its name, kind, caption and menu; every command item is one of
// the model's commands.
TEST_F(WalkTest, EveryMenuItemIsOnTheWindowWithItsCaptionAndMenu) {
  Form1 window;
  std::vector<std::string> arrived;
  for (const Item& item : kItems) {
    QAction* action = window.findChild<QAction*>(item.name);
    if (NotYet(item.name)) {
      if (action) arrived.push_back(item.name);
      continue;
    }
    SCOPED_TRACE(item.name);
    ASSERT_NE(action, nullptr);
    switch (item.kind) {
      case Kind::Command:
        EXPECT_FALSE(action->isSeparator());
        EXPECT_TRUE(window.Model().Commands().Has(item.name) || kWithoutCommand.count(item.name));
        if (item.caption) {
          EXPECT_EQ(action->text().toStdString(), item.caption);
        }
        break;
      case Kind::Menu: {
        QMenu* menu = MenuNamed(window, item.name);
        ASSERT_NE(menu, nullptr);
        if (item.caption) {
          EXPECT_EQ(menu->title().toStdString(), item.caption);
        }
        break;
      }
      case Kind::Separator:
        EXPECT_TRUE(action->isSeparator());
        break;
      case Kind::List:
        EXPECT_TRUE(window.Model().Commands().IsIndexed(item.name));
        // Item 0 stands in for an empty list.
        if (item.caption) {
          EXPECT_EQ(action->text().toStdString(), item.caption);
        }
        break;
    }
    if (item.parent && !NotYet(item.parent)) {
      QMenu* parent = MenuNamed(window, item.parent);
      ASSERT_NE(parent, nullptr) << item.parent;
      QAction* held = item.kind == Kind::Menu ? MenuNamed(window, item.name)->menuAction() : action;
      EXPECT_TRUE(parent->actions().contains(held)) << "not in " << item.parent;
    }
  }
  for (const char* name : kControls) {
    if (NotYet(name)) {
      if (window.findChild<QObject*>(name)) arrived.push_back(name);
      continue;
    }
    EXPECT_NE(window.findChild<QObject*>(name), nullptr) << name;
  }
  for (const ToolbarItem& tool : ToolbarItems()) EXPECT_NE(window.findChild<QObject*>(tool.Control), nullptr) << tool.Control;
  for (const std::string& name : arrived) std::cout << "now on the window, drop from the not-yet list: " << name << "\n";
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  EXPECT_TRUE(window.close());
}

// Each command item runs once on the song: it does its work, or shows the
// window it opens, or is disabled; the program survives every one.
TEST_F(WalkTest, EveryCommandItemRunsOrIsDisabled) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  window.show();
  boxes.answer = BoxAnswer::Cancel;
  WindowCloser closer;
  for (const Item& item : kItems) {
    if (item.kind != Kind::Command || NotYet(item.name)) continue;
    if (std::string_view(item.name) == "mnQuit") continue;  // last, below
    SCOPED_TRACE(item.name);
    OpenSong(window);
    QAction* action = window.findChild<QAction*>(item.name);
    ASSERT_NE(action, nullptr);
    closer.shown.clear();
    if (!action->isEnabled()) {
      // A hidden item (mnNoteDefaultPitch outside Mode2) is not offered at all.
      if (action->isVisible()) {
        EXPECT_EQ(item.opens, nullptr) << "a launcher of a window the program has is disabled";
      }
      continue;
    }
    action->trigger();
    closer.Sweep(&window);
    if (item.opens) {
      EXPECT_TRUE(closer.Saw(item.opens)) << "shown: " << ::testing::PrintToString(closer.shown);
    }
  }
  // The plug-in folder and the read-me open through the shell, nowhere else.
  for (const std::string& path : urls_.opened) EXPECT_EQ(path.rfind(dir_, 0), 0u) << path;
  // Quitting a changed project asks first; "No" quits without saving.
  window.Model().Trigger("mnMoveUp");
  boxes.answer = BoxAnswer::No;
  window.findChild<QAction*>("mnQuit")->trigger();
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.back().buttons, BoxButtons::YesNoCancel);
  EXPECT_FALSE(window.isVisible());
}

// The project settings dialog holds its voice menu.
TEST_F(WalkTest, TheProjectSettingsDialogHoldsItsVoiceMenu) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  OpenSong(window);
  const std::pair<const char*, const char*> items[] = {
      {"mnFile", "原音(&G)"},           {"mnGen", "選択(&S)"},
      {"mnSetDefault", "デフォルトに設定(&D)"}, {"mnVOpen", "voiceフォルダを開く(&V)"},
      {"mnSetting", "その他原音登録(&R)..."},  {"mnReloadList", "音源リストリロード(&L)"},
  };
  bool checked = false;
  WindowCloser closer;
  closer.onModal = [&](QWidget* dialog) {
    if (dialog->objectName() != "Form3") return false;
    checked = true;
    for (const auto& [name, caption] : items) {
      QObject* item = dialog->findChild<QObject*>(name);
      auto* menu = qobject_cast<QMenu*>(item);
      auto* action = qobject_cast<QAction*>(item);
      EXPECT_TRUE(menu || action) << name;
      if (menu || action) {
        EXPECT_EQ((menu ? menu->title() : action->text()).toStdString(), caption) << name;
      }
    }
    EXPECT_NE(dialog->findChild<QAction*>("mnVoice"), nullptr);
    return false;
  };
  window.findChild<QAction*>("mnProjSetting")->trigger();
  closer.Sweep(&window);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(window.close());
}

// Launchers that sit in the main window's own controls and dialogs: the lyric
// line's double click opens the text dialog; the project settings dialog's
// info button opens the voice property dialog, its "other banks" item the
// options dialog.
TEST_F(WalkTest, TheWindowsControlsOpenTheirDialogs) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  OpenSong(window);
  window.show();
  WindowCloser closer;
  auto* line = Child<QLineEdit>(&window, "Text2");
  ASSERT_NE(line, nullptr);
  window.Model().SetEntryLineText("あ い");
  QTest::mouseDClick(line, Qt::LeftButton);
  closer.Sweep(&window);
  EXPECT_TRUE(closer.Saw("frmEditBox")) << ::testing::PrintToString(closer.shown);
  EXPECT_EQ(line->text().toStdString(), "あ い");

  for (const auto& [control, opens] : {std::pair{"cmdInfo", "frmVoiceProperty"}, std::pair{"mnSetting", "frmOptions"}}) {
    SCOPED_TRACE(control);
    closer.shown.clear();
    bool clicked = false;
    // The click waits for the closer's turn to end, so that the closer can
    // shut the dialog it opens.
    closer.onModal = [&, control = std::string(control)](QWidget* dialog) {
      if (dialog->objectName() != "Form3" || clicked) return false;
      clicked = true;
      QPointer<QWidget> form(dialog);
      QTimer::singleShot(0, [form, control] {
        if (!form) return;
        if (auto* button = form->findChild<QAbstractButton*>(Q(control))) button->click();
        if (auto* item = form->findChild<QAction*>(Q(control))) item->trigger();
      });
      return true;
    };
    window.findChild<QAction*>("mnProjSetting")->trigger();
    closer.Sweep(&window);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(closer.Saw(opens)) << ::testing::PrintToString(closer.shown);
  }
  EXPECT_TRUE(window.close());
}

// The menu keys reach their items while the window has the focus.
TEST_F(WalkTest, TheMenuKeysReachTheirItems) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  boxes.answer = BoxAnswer::Cancel;
  WindowCloser closer;
  for (const auto& [key, name] : kKeys) {
    if (NotYet(key) || NotYet(name)) continue;
    SCOPED_TRACE(key);
    OpenSong(window);
    QAction* action = window.findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    EXPECT_EQ(action->shortcut(), QKeySequence(key)) << name;
    // Undo needs a step to undo.
    if (std::string_view(name) == "mnUndo") window.Model().Trigger("mnMoveUp");
    window.Roll().Picture2->setFocus();
    QSignalSpy spy(action, &QAction::triggered);
    QTest::keySequence(&window, QKeySequence(key));
    closer.Sweep(&window);
    EXPECT_EQ(spy.count(), 1) << name;
  }
  EXPECT_TRUE(window.close());
}

// Save through the menu writes the file and clears the modified mark of the
// title; undoing back to the saved state clears it as well.
TEST_F(WalkTest, SavingClearsTheModifiedMarkOfTheTitle) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  OpenSong(window);
  const std::string clean = window.windowTitle().toStdString();
  EXPECT_EQ(clean, "歩く (walk.nks) - ＮＥＳＫ");
  window.findChild<QAction*>("mnMoveUp")->trigger();
  EXPECT_EQ(window.windowTitle().toStdString(), clean + " (*)");
  window.findChild<QAction*>("mnSave")->trigger();
  EXPECT_EQ(window.windowTitle().toStdString(), clean);
  NoteSequence saved;
  ProjectSettings settings;
  int32_t first = 0;
  ASSERT_EQ(ReadProjectFile(In("walk.nks"), settings, first, saved), 4);
  EXPECT_EQ(saved.Notes[1], 39);
  window.findChild<QAction*>("mnMoveUp")->trigger();
  EXPECT_EQ(window.windowTitle().toStdString(), clean + " (*)");
  window.findChild<QAction*>("mnUndo")->trigger();
  EXPECT_EQ(window.windowTitle().toStdString(), clean);
  EXPECT_TRUE(window.close());
}

// The roll's own keys, while the roll has the focus.
struct RollKey {
  const char* row;  // the name in the not-yet list
  int key;
  Qt::KeyboardModifiers modifiers;
  std::function<void(Form1&, WindowCloser&)> expect;
  int32_t activeNote = -1;  // the note the last press on the roll took
};

TEST_F(WalkTest, TheRollKeysReachTheirCommands) {
  auto opened = [](const char* name) {
    return [name](Form1&, WindowCloser& closer) { EXPECT_TRUE(closer.Saw(name)) << ::testing::PrintToString(closer.shown); };
  };
  auto selected = [](int32_t note) {
    return [note](Form1& w, WindowCloser&) { EXPECT_EQ(w.Model().Song().SelStart, note); };
  };
  auto checked = [](const char* name, bool on) {
    return [name, on](Form1& w, WindowCloser&) {
      auto* box = w.findChild<QAbstractButton*>(name);
      ASSERT_NE(box, nullptr) << name;
      EXPECT_EQ(box->isChecked(), on) << name;
    };
  };
  auto curve = [](bool on) {
    return [on](Form1& w, WindowCloser&) {
      EXPECT_EQ(w.Model().Roll().View.ShowCurve, on);
      EXPECT_EQ(w.findChild<QAction*>("mnShowCurve")->isChecked(), on);
    };
  };
  auto scrolled = [](bool moved) {
    return [moved](Form1& w, WindowCloser&) { EXPECT_EQ(w.Model().Roll().View.HScroll1.Value != 0, moved); };
  };
  const RollKey keys[] = {
      {"Picture2 Right", Qt::Key_Right, Qt::NoModifier, selected(3)},
      {"Picture2 Left", Qt::Key_Left, Qt::NoModifier, selected(0)},
      {"Picture2 Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, selected(1)},
      {"Picture2 Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, scrolled(false)},
      {"Picture2 Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, opened("frmNoteProperty")},
      {"Picture2 B", Qt::Key_B, Qt::NoModifier, opened("mnNoteTools")},
      {"Picture2 N", Qt::Key_N, Qt::NoModifier, opened("mnPluginParent")},
      {"Picture2 I", Qt::Key_I, Qt::NoModifier, opened("frmAutoBibrato")},
      {"Picture2 O", Qt::Key_O, Qt::NoModifier, opened("frmOmakase")},
      {"Picture2 U", Qt::Key_U, Qt::NoModifier, opened("frmAutoCombine")},
      {"Picture2 Y", Qt::Key_Y, Qt::NoModifier, opened("frmAutoPitch")},
      {"Picture2 Shift+X", Qt::Key_X, Qt::ShiftModifier, curve(false)},
      {"Picture2 X", Qt::Key_X, Qt::NoModifier, curve(true)},
      {"Picture2 Z", Qt::Key_Z, Qt::NoModifier, checked("chkView", true)},
      {"Picture2 H", Qt::Key_H, Qt::NoModifier,
       [](Form1& w, WindowCloser&) {
         auto buttons = w.findChildren<QAbstractButton*>("optMode");
         ASSERT_EQ(buttons.size(), 2);
         EXPECT_TRUE(buttons[1]->isChecked());
       }},
      {"Picture2 G", Qt::Key_G, Qt::NoModifier,
       [](Form1& w, WindowCloser&) {
         auto buttons = w.findChildren<QAbstractButton*>("optMode");
         ASSERT_EQ(buttons.size(), 2);
         EXPECT_TRUE(buttons[0]->isChecked());
       }},
      // V shows the aliases of the pressed note; with no note pressed, nothing.
      {"Picture2 V", Qt::Key_V, Qt::NoModifier,
       [](Form1&, WindowCloser& closer) { EXPECT_TRUE(closer.shown.empty()) << ::testing::PrintToString(closer.shown); }},
      {"Picture2 V", Qt::Key_V, Qt::NoModifier, opened("mnTest3"), 1},
  };
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  boxes.answer = BoxAnswer::Cancel;
  WindowCloser closer;
  for (const RollKey& k : keys) {
    if (NotYet(k.row)) continue;
    SCOPED_TRACE(k.row);
    OpenSong(window);
    window.Model().ActiveNote() = k.activeNote;
    closer.shown.clear();
    // A dialog of the row before may have taken the activation with it.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* roll = window.Roll().Picture2;
    roll->setFocus();
    QTest::keyClick(roll, static_cast<Qt::Key>(k.key), k.modifiers);
    closer.Sweep(&window);
    k.expect(window, closer);
  }
  EXPECT_TRUE(window.close());
}

}  // namespace
}  // namespace nesk

#include "walk_test.moc"
