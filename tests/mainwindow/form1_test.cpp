#include <sys/mman.h>
#include <unistd.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "canvas/CanvasSurface.h"

#include "form1_fixture.h"
#include "forms_test_util.h"
#include "mainwindow/Form1.h"
#include "mainwindow/RulerLabels.h"
#include "songdata/NoteData.h"
#include "services/Instance.h"
#include "platform/text_codec.h"
#include "songdata/ProjectFile.h"
#include "test_files.h"
#include "two_note_project.h"

namespace nesk {
namespace {

using test::Child;
using test::WhenModal;

class Form1Test : public test::Form1Fixture {};

TEST_F(Form1Test, StartsWithTheProjectOfTheCommandLineAndClosesCleanly) {
  test::WriteTwoNoteProject(In("song.nks"));

  Form1 window;
  EXPECT_EQ(window.Model().InitMainWindow("\"" + In("song.nks") + "\""), StartResult::Run);
  EXPECT_EQ(window.windowTitle().toStdString(), "うた (song.nks) - ＮＥＳＫ");
  // The roll lays out both notes and draws the sung one.
  ASSERT_NE(Child<canvas::CanvasSurface>(&window, "Picture2"), nullptr);
  ASSERT_EQ(window.Model().Roll().Layout.NoteLayout.size(), 2u);
  const std::string notes = canvas::DumpDisplayList(window.Model().LastNotesFrame().roll);
  EXPECT_NE(notes.find("\"ら\""), std::string::npos) << notes;
  EXPECT_EQ(window.Model().Project().Tempo, 98.0f);
  EXPECT_TRUE(boxes.shown.empty());

  // The menu opens the about box and the options dialog.
  std::string opened;
  WhenModal([&](QWidget* d) {
    opened = d->objectName().toStdString();
    Child<QPushButton>(d, "OKButton")->click();
  });
  window.findChild<QAction*>("mnVersion")->trigger();
  EXPECT_EQ(opened, "Dialog");
  WhenModal([&](QWidget* d) {
    opened = d->objectName().toStdString();
    Child<QPushButton>(d, "cmdCancel")->click();
  });
  window.findChild<QAction*>("mnOptions")->trigger();
  EXPECT_EQ(opened, "frmOptions");

  // A project dropped on the window opens; of several files only the first.
  test::WriteTwoNoteProject(In("other.nks"), "べつ");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Q(In("other.nks"))), QUrl::fromLocalFile(Q(In("song.nks")))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &drop);
  EXPECT_EQ(window.windowTitle().toStdString(), "べつ (other.nks) - ＮＥＳＫ");

  std::string temp = TempDir();
  window.show();
  EXPECT_TRUE(window.close());
  EXPECT_TRUE(FileExists(In("setting.ini")));
  EXPECT_FALSE(DirectoryExists(temp));
}

TEST_F(Form1Test, BytesKeptFromTheFileReachTheTitleAndTheClipboardAsValidText) {
  // A project name and a lyric holding bytes CP932 does not define: EB A0 80
  // (kept in its escaped form) and 80 A0 (kept as it is).
  testing_files::WriteBytes(In("kept.nks"), "[#SETTING]\r\nProjectName=a\xEB\xA0\x80" "b\r\n[#0000]\r\nLength=480\r\n"
                             "Lyric=\x80\xA0\xEB\xA0\x80\r\nNoteNum=60\r\n[#TRACKEND]\r\n");
  Form1 window;
  window.Model().InitMainWindow(In("kept.nks"));
  const std::string r = "\xEF\xBF\xBD";
  const std::string title = window.windowTitle().toStdString();
  EXPECT_TRUE(IsValidUtf8(title));
  EXPECT_EQ(title.rfind("a" + r + r + r + "b (kept.nks)", 0), 0u) << title;
  window.Model().Song().SelStart = 0;
  window.Model().Song().SelEnd = 0;
  window.Model().Trigger("mnCopy");
  const std::string copied = QGuiApplication::clipboard()->text().toStdString();
  EXPECT_TRUE(IsValidUtf8(copied));
  EXPECT_EQ(copied, "\"" + r + r + r + r + r + "\"");  // five kept bytes: a lyric of five characters
  EXPECT_TRUE(window.close());
}

TEST_F(Form1Test, AProjectThatCannotBeReadIsReported) {
  // A folder named like a project: it opens as a project and cannot be read.
  std::filesystem::create_directory(In("broken.nks"));
  Form1 window;
  window.Model().InitMainWindow(In("broken.nks"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "予期せぬエラー" + In("broken.nks"));
  EXPECT_EQ(window.Model().Song().NoteCount(), 0);
  EXPECT_TRUE(window.close());
}

TEST_F(Form1Test, TheToolMenuHoldsTheDialogLaunchers) {
  Form1 window;
  const std::pair<const char*, const char*> items[] = {
      {"mnToneProp", "プロパティ"},
      {"mnWordList", "音リスト..."},
      {"mnAutoBibrato", "波打たせる(&B)..."},
      {"mnAutoComb", "母音結合(&C)..."},
      {"mnAutoPitch", "オートピッチ(&A)..."},
      {"mnOmakase", "おま☆かせ(&M)..."},
      {"mnRarivazIzariz", "&RarivazIzariz..."},
      {"mnVolumeFunc", "&DuzaviDovirurerivo..."},
      {"mnNoteDefaultBase", "基本設定(&B)..."},
      {"mnNoteDefaultEnv", "エンベロープ(&E)..."},
      {"mnNoteDefaultPitch", "ピッチコントロール(&P)..."},
      {"mnEditAlias", "原音の設定(&S)..."},
      {"mnEditPrefixmap", "prefixmapを編集(&P)..."},
  };
  for (const auto& [name, caption] : items) {
    SCOPED_TRACE(name);
    auto* a = window.findChild<QAction*>(name);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text().toStdString(), caption);
    // Enabled exactly when the program has the dialog.
    EXPECT_EQ(a->isEnabled(), window.Model().Commands().Enabled(name));
  }
  // The prefix map editor opens from its item.
  auto* prefix = window.findChild<QAction*>("mnEditPrefixmap");
  ASSERT_TRUE(prefix->isEnabled());
  bool opened = false;
  WhenModal([&](QWidget* d) {
    opened = true;
    d->close();
  });
  prefix->trigger();
  EXPECT_TRUE(opened);
  EXPECT_TRUE(window.close());
}

// Real mouse events on the roll reach the gestures: an Alt drag draws a note,
// one history step.
TEST_F(Form1Test, AnAltDragOnTheRollDrawsANote) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  window.resize(900, 640);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* roll = Child<canvas::CanvasSurface>(&window, "Picture2");
  const int y = static_cast<int>(window.Model().Roll().View.NoteRowTop(36) / 15) + 3;
  ASSERT_LT(y, roll->height());
  auto send = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(x, y), roll->mapToGlobal(QPointF(x, y)), button, buttons, Qt::AltModifier);
    QApplication::sendEvent(roll, &e);
  };
  send(QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, 40, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseMove, 67, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(window.Model().Song().NoteCount(), 0);
  send(QEvent::MouseButtonRelease, 67, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(window.Model().Song().NoteCount(), 1);
  EXPECT_EQ(window.Model().Song().Lengs[0], 1920);  // 1005 twips at L32
  EXPECT_EQ(window.Model().Song().Notes[0], 36);
  EXPECT_EQ(window.Model().Song().Words[0], "あ");
  EXPECT_EQ(window.Model().Editor().History().UndoCount, 1);
  EXPECT_TRUE(window.close());
}

// A Mode2 pitch point taken with real mouse events in the curve view: the
// handle square follows, and the release rewrites the portamento as one step.
TEST_F(Form1Test, AMode2PointDraggedWithTheMouseRewritesThePortamento) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  window.resize(900, 640);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  NoteSequence& s = window.Model().Song();
  s.Words = {"a", "b"};
  s.Notes = {36, 38};
  s.Lengs = {1920, 1920};
  s.Datas = {"\t\t\t\t\t", "\t\t\t\t\tPBS=-40;0\\nPBW=80 120\\nPBY=10"};
  s.SelStart = s.SelEnd = 1;
  EditorSettings().Mode2 = true;
  window.Model().Roll().View.ShowCurve = true;
  window.Model().RedrawRoll();
  const RollLayout& layout = window.Model().Roll().Layout;
  ASSERT_TRUE(layout.PitchPointsShown);
  ASSERT_EQ(layout.PitchPointRects.size(), 3u);
  auto* roll = Child<canvas::CanvasSurface>(&window, "Picture2");
  // The inner point, in the roll's pixels.
  const int x = static_cast<int>(layout.PitchPointRects[1].left / 15);
  const int y = static_cast<int>(layout.PitchPointRects[1].top / 15);
  ASSERT_LT(y, roll->height());
  auto send = [&](QEvent::Type type, int px, int py, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(px, py), roll->mapToGlobal(QPointF(px, py)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(roll, &e);
  };
  send(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, x + 2, y - 14, Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(window.Model().Roll().Feedback.shpHandle.visible);
  EXPECT_EQ(GetNoteOption(s.Datas[1], "PBW"), "80 120");
  send(QEvent::MouseButtonRelease, x + 2, y - 14, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(window.Model().Roll().Feedback.shpHandle.visible);
  EXPECT_NE(GetNoteOption(s.Datas[1], "PBW"), "80 120");
  EXPECT_NE(GetNoteOption(s.Datas[1], "PBY"), "10");
  ASSERT_EQ(window.Model().Editor().History().UndoCount, 1);
  EXPECT_EQ(window.Model().Editor().History().UndoCaptions[0], "ピッチベンドの変更");

  // A right press on the end point opens the point menu with the segment
  // shapes (its segment has no shape letter: the S curve is checked).
  const RollRect end = layout.PitchPointRects.back();
  const int ex = static_cast<int>(end.left / 15), ey = static_cast<int>(end.top / 15);
  send(QEvent::MouseButtonPress, ex, ey, Qt::RightButton, Qt::RightButton);
  auto* menu = window.findChild<QMenu*>("mnTest4");
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  auto action = [&](const char* name) { return window.findChild<QAction*>(name); };
  ASSERT_NE(action("mnCurve0"), nullptr);
  EXPECT_TRUE(action("mnCurve0")->isVisible());
  EXPECT_TRUE(action("mnCurve0")->isChecked());
  EXPECT_FALSE(action("mnCurve1")->isChecked());
  EXPECT_TRUE(action("mnPBPDec")->isVisible());
  EXPECT_FALSE(action("mnVBRDel")->isVisible());
  menu->close();
  send(QEvent::MouseButtonRelease, ex, ey, Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(window.Model().Editor().History().UndoCount, 1);
  EXPECT_TRUE(window.close());
}

TEST_F(Form1Test, TheJumpListShowsTheLabelsAheadOfTheSelectionItems) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  NoteSequence& s = window.Model().Song();
  s.Words = {"a", "b", "c"};
  s.Notes = {36, 38, 40};
  s.Lengs = {480, 480, 480};
  s.Datas = {"", "", ""};
  SetNoteOption(s.Datas[0], "label", "A");
  SetNoteOption(s.Datas[2], "label", "B");
  auto* jumper = window.findChild<QMenu*>("mnJumper");
  ASSERT_NE(jumper, nullptr);
  auto shown = [&] {
    std::vector<std::string> items;
    for (QAction* a : jumper->actions()) {
      if (!a->isVisible()) continue;
      items.push_back(a->isSeparator() ? "-" : (a->isEnabled() ? "" : "off:") + a->text().toStdString());
    }
    return items;
  };
  EXPECT_EQ(ShowRulerMenu(window.Model()), 2);
  EXPECT_EQ(shown(), (std::vector<std::string>{"A", "B", "-", "選択範囲の先頭", "選択範囲の最後"}));
  SetNoteOption(s.Datas[0], "label", "");
  ShowRulerMenu(window.Model());
  EXPECT_EQ(shown(), (std::vector<std::string>{"B", "-", "選択範囲の先頭", "選択範囲の最後"}));
  SetNoteOption(s.Datas[2], "label", "");
  EXPECT_EQ(ShowRulerMenu(window.Model()), 0);
  EXPECT_EQ(shown(), (std::vector<std::string>{"off:（なし）", "-", "選択範囲の先頭", "選択範囲の最後"}));
  EXPECT_TRUE(window.close());
}


// Real events reach the lyric box and the roll's keys: a double click on a
// note opens Text1 with its lyric, typing and Enter commit one step and move
// to the next sung note; a key released on the roll runs its shortcut.
TEST_F(Form1Test, ADoubleClickOpensTheLyricBoxAndEnterCommits) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  NoteSequence& s = window.Model().Song();
  s.Words = {"か", "R", "さ"};
  s.Notes = {36, 36, 36};
  s.Lengs = {1920, 1920, 1920};
  s.Datas = {"", "", ""};
  window.resize(900, 640);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.Model().RedrawRoll();
  auto* roll = Child<canvas::CanvasSurface>(&window, "Picture2");
  const NoteLayoutRec box = window.Model().Roll().Layout.NoteLayout[0];
  const QPointF at(box.left / 15 + 4, box.top / 15 + 4);
  auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, roll->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(roll, &e);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  send(QEvent::MouseButtonDblClick, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  auto* text1 = Child<QLineEdit>(&window, "Text1");
  ASSERT_TRUE(text1->isVisible());
  EXPECT_EQ(text1->text().toStdString(), "か");
  EXPECT_EQ(text1->selectedText().toStdString(), "か");
  EXPECT_EQ(text1->geometry().topLeft(), QPoint(static_cast<int>(box.left / 15), static_cast<int>(box.top / 15)));
  EXPECT_TRUE(text1->hasFocus());
  // A letter typed into the box is no shortcut of the roll.
  const int16_t params = window.Model().Roll().View.ShowNoteParams;
  QTest::keyClick(text1, Qt::Key_Z);
  EXPECT_EQ(window.Model().Roll().View.ShowNoteParams, params);
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, Q("た"));
  QApplication::sendEvent(text1, &typed);
  QTest::keyClick(text1, Qt::Key_Return);
  EXPECT_FALSE(text1->isVisible());
  EXPECT_EQ(s.Words[0], "zた");
  EXPECT_EQ(window.Model().Editor().History().UndoCount, 1);
  EXPECT_EQ(s.SelStart, 2);
  EXPECT_TRUE(roll->hasFocus());

  // Z released on the roll flips the note parameters' switch.
  QTest::keyClick(roll, Qt::Key_Z);
  EXPECT_EQ(window.Model().Roll().View.ShowNoteParams, 1 - params);
  // B pops up the automatic note tools.
  QTest::keyClick(roll, Qt::Key_B);
  auto* tools = window.findChild<QMenu*>("mnNoteTools");
  ASSERT_NE(tools, nullptr);
  EXPECT_TRUE(tools->isVisible());
  EXPECT_EQ(tools->title().toStdString(), "組み込みツール(&U)");
  tools->close();

  // Alt+Z went down on the roll, then the focus left it: a Z coming up on
  // the roll later is a plain Z.
  roll->setFocus();
  ASSERT_TRUE(roll->hasFocus());
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Z, Qt::AltModifier);
  QApplication::sendEvent(roll, &down);
  auto* tempo = Child<QLineEdit>(&window, "txtTempo");
  tempo->setFocus();
  ASSERT_TRUE(tempo->hasFocus());
  roll->setFocus();
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Z, Qt::NoModifier);
  QApplication::sendEvent(roll, &up);
  EXPECT_EQ(window.Model().Roll().View.ShowNoteParams, params);
  EXPECT_TRUE(window.close());
}

// The roll's popups hold their items by name and caption; a right click on
// a note opens the note menu.
TEST_F(Form1Test, TheRollPopupsHoldTheirItems) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  const std::vector<std::pair<const char*, std::vector<std::string>>> menus = {
      {"mnTest",
       {"mnToneGen 生成・再生♪", "mnTonePlay 再生のみ♪", "mnCleanCache キャッシュをクリア", "-",
        "mnToneCut 切り取り", "mnToneCpy コピー", "mnTonePaste 貼り付け", "mnToneDel 削除", "-",
        "mnEnvelope エンベロープ...", "mnTonePitch ピッチ...", "mnSetTempo テンポ...", "-",
        "mnToneProp プロパティ"}},
      {"mnTest2",
       {"mnWordList 音リスト...", "mnToneIns 挿入...", "-", "mnNotePaste 貼り付け", "mnSelectAll2 全て選択",
        "mnReleaseSelect 選択解除"}},
      {"mnTest3", {"mnW0 0"}},
  };
  for (const auto& [name, items] : menus) {
    SCOPED_TRACE(name);
    auto* menu = window.findChild<QMenu*>(name);
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> shown;
    for (QAction* a : menu->actions()) {
      shown.push_back(a->isSeparator() ? "-" : a->objectName().toStdString() + " " + a->text().toStdString());
    }
    EXPECT_EQ(shown, items);
  }
  EXPECT_EQ(window.findChild<QMenu*>("mnTest")->title().toStdString(), "テスト");
  EXPECT_EQ(window.findChild<QMenu*>("mnTest2")->title().toStdString(), "テスト２");
  EXPECT_EQ(window.findChild<QMenu*>("mnTest3")->title().toStdString(), "テスト３");

  NoteSequence& s = window.Model().Song();
  s.Words = {"R"};
  s.Notes = {36};
  s.Lengs = {1920};
  s.Datas = {""};
  window.resize(900, 640);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.Model().RedrawRoll();
  auto* roll = Child<canvas::CanvasSurface>(&window, "Picture2");
  const NoteLayoutRec box = window.Model().Roll().Layout.NoteLayout[0];
  const QPointF at(box.left / 15 + 4, box.top / 15 + 4);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, at, roll->mapToGlobal(at), Qt::RightButton,
                  type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(roll, &e);
  }
  auto* mnTest = window.findChild<QMenu*>("mnTest");
  EXPECT_TRUE(mnTest->isVisible());
  // On a rest: no render, envelope or property items; the tempo stays.
  EXPECT_FALSE(window.findChild<QAction*>("mnToneGen")->isVisible());
  EXPECT_FALSE(window.findChild<QAction*>("mnToneProp")->isVisible());
  EXPECT_TRUE(window.findChild<QAction*>("mnSetTempo")->isVisible());
  mnTest->close();

  // A right click on the ruler frames the note while its popup is open.
  auto* ruler = Child<canvas::CanvasSurface>(&window, "Picture4");
  const QPointF over(box.left / 15 + 4, 10);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, over, ruler->mapToGlobal(over), Qt::RightButton,
                  type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(ruler, &e);
  }
  auto* mnLabelTempo = window.findChild<QMenu*>("mnLabelTempo");
  ASSERT_TRUE(mnLabelTempo->isVisible());
  EXPECT_EQ(canvas::DumpDisplayList(ruler->Overlay()),
            "box " + std::to_string(static_cast<int>(box.left) - 15) + " 225 " +
                std::to_string(static_cast<int>(box.width) - 30) + " 120 #8080FF pen=2\n");
  mnLabelTempo->close();
  EXPECT_EQ(canvas::DumpDisplayList(ruler->Overlay()), "");
  EXPECT_TRUE(window.close());
}

}  // namespace
}  // namespace nesk
