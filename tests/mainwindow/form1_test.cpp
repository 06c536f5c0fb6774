#include <sys/mman.h>
#include <unistd.h>

#include <QAction>
#include <QPushButton>
#include <QTableWidget>

#include "forms_test_util.h"
#include "mainwindow/Form1.h"
#include "services/Instance.h"
#include "songdata/ProjectFile.h"

namespace nesk {
namespace {

using test::Child;
using test::WhenModal;

class Form1Test : public test::FormsTest {
 protected:
  void SetUp() override {
    test::FormsTest::SetUp();
    map_ = "/nesk-forms-test-" + std::to_string(getpid());
    SetInstanceMapName(map_);
    std::filesystem::create_directory(In("tmp"));
    if (const char* old = getenv("TEMP")) oldTemp_ = old;
    setenv("TEMP", In("tmp").c_str(), 1);
  }
  void TearDown() override {
    if (oldTemp_) {
      setenv("TEMP", oldTemp_->c_str(), 1);
    } else {
      unsetenv("TEMP");
    }
    CloseInstanceMap();
    shm_unlink(map_.c_str());
    test::FormsTest::TearDown();
  }
  std::string map_;
  std::optional<std::string> oldTemp_;
};

TEST_F(Form1Test, StartsWithTheProjectOfTheCommandLineAndClosesCleanly) {
  ProjectSettings settings;
  settings.ProjectName = "うた";
  settings.Tempo = 98;
  NoteSequence song;
  song.Words = {"ら", "R"};
  song.Notes = {36, 0};
  song.Lengs = {1920, 960};
  song.Datas = {"", ""};
  WriteProjectFile(In("song.nks"), settings, song);

  Form1 window;
  EXPECT_EQ(window.Model().InitMainWindow("\"" + In("song.nks") + "\""), StartResult::Run);
  EXPECT_EQ(window.windowTitle().toStdString(), "うた (song.nks) - ＮＥＳＫ");
  auto* notes = Child<QTableWidget>(&window, "lstNotes");
  ASSERT_EQ(notes->rowCount(), 2);
  EXPECT_EQ(notes->item(0, 1)->text(), QString::fromUtf8("ら"));
  EXPECT_EQ(notes->item(0, 2)->text(), "C4");
  EXPECT_EQ(notes->item(0, 3)->text(), "480");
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

  std::string temp = TempDir();
  window.show();
  EXPECT_TRUE(window.close());
  EXPECT_TRUE(FileExists(In("setting.ini")));
  EXPECT_FALSE(DirectoryExists(temp));
}

TEST_F(Form1Test, AProjectThatCannotBeReadIsReported) {
  // A folder named like a project: it opens as a project and cannot be read.
  std::filesystem::create_directory(In("broken.nks"));
  Form1 window;
  window.Model().InitMainWindow(In("broken.nks"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "予期せぬエラー" + In("broken.nks"));
  EXPECT_EQ(Child<QTableWidget>(&window, "lstNotes")->rowCount(), 0);
  EXPECT_TRUE(window.close());
}

}  // namespace
}  // namespace nesk
