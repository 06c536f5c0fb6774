// From the main window: the voice-set manager opens on the project's bank,
// a row is edited by dragging a marker in the entry editor, the list is
// saved, and the bank reloads with the new values.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "editor_test_util.h"
#include "mainwindow/Form1.h"
#include "services/EditorSettings.h"
#include "songdata/OtoEntries.h"
#include "voicebank/forms/frmOtoEdit.h"
#include "voicebank/forms/frmVoicesetManager.h"

namespace nesk::test {
namespace {

TEST(MainWindowHookup, ManagerEditsARowByDraggingAMarkerAndTheBankReloads) {
  ScratchFolder dir;
  PutWav(dir / "か.wav", 44100);
  PutLines(dir / "oto.ini", {"か.wav=か,100,50,200,80,20"});
  EditorSettings().NoOtoReport = true;
  LoadOtoIni(dir.path());
  Form1 window;
  VoicesetManagerArgs args;
  args.OtoFolder = dir.path();
  args.Target = "か";
  args.CacheDir = dir / "cache";
  int16_t editorResult = -2;
  std::string consonantBefore, consonantAfter;
  QTimer::singleShot(0, [&] {
    auto* manager = window.findChild<frmVoicesetManager*>("frmVoicesetManager");
    ASSERT_NE(manager, nullptr);
    QTimer::singleShot(0, [&, manager] {
      auto* editor = manager->findChild<frmOtoEdit*>("frmOtoEdit");
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(editor->cmdOK->text().toStdString(), "閉じる");
      EXPECT_EQ(editor->windowTitle().toStdString(), "か.wav \"か\"");
      // Drag the consonant handle 30 pixels (450 twips, 900 units at the
      // opening scale) to the right.
      QLabel* handle = editor->Label1[kHandleConsonant];
      consonantBefore = manager->Model().Row(0).Cells[kColConsonant];
      QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(4, 20));
      QTest::mouseMove(handle, QPoint(34, 20));
      QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(34, 20));
      consonantAfter = manager->Model().Row(0).Cells[kColConsonant];
      editor->cmdOK->click();
    });
    manager->cmdEditGUI->click();
    editorResult = manager->Model().EditorResult;
    manager->cmdOK->click();
  });
  EXPECT_TRUE(window.Ui().ShowVoicesetManager(args));
  EXPECT_EQ(editorResult, 1);
  EXPECT_EQ(consonantBefore, "50");
  EXPECT_EQ(consonantAfter, "70");
  // The caller reloads the bank.
  LoadOtoIni(dir.path());
  std::string name = "か";
  EXPECT_EQ(FindOtoEntry(name)[3], "70");
  EXPECT_TRUE(window.Ui().VoicesetManagerLoaded());
  window.Ui().UnloadVoicesetManager();
}

}  // namespace
}  // namespace nesk::test
