// The resource export writes caption files from the windows' texts; a
// translator edits them; the windows read them back when they load.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QAbstractButton>

#include "mainwindow/Form1.h"
#include "forms/ResourceExport.h"
#include "forms/frmOptions.h"
#include "forms_test_util.h"
#include "platform/text_codec.h"
#include "services/Localisation.h"

namespace nesk {
namespace {

using test::Child;

// Lists no devices, so the dialog's contents do not depend on the machine running the test.
class NoMidi : public MidiDeviceSource {
 public:
  MidiDeviceList ListMidiInDevices(const std::string&) override { return {}; }
  MidiDeviceList ListMidiOutDevices(const std::string&) override { return {}; }
};

class CaptionRoundTripTest : public test::FormsTest {
 protected:
  std::string Caption(std::string_view form, std::string_view kind) {
    return NativePath(CaptionFilePath(form, kind));
  }
  // A failed read is recorded without stopping the test; the caller then searches whatever text
  // was read.
  std::string ReadCaptions(std::string_view form, std::string_view kind) {
    std::string text;
    EXPECT_TRUE(ReadUtf16File(Caption(form, kind), text)) << form << " " << kind;
    return text;
  }
  // Replaces every quoted occurrence of from by to.
  static void Translate(std::string& text, const std::string& from, const std::string& to) {
    // The quotes are part of the search, so a caption that merely contains the word inside a
    // longer text is left alone.
    std::string quoted = "\"" + from + "\"";
    size_t at = text.find(quoted);
    // This leaves only Translate, not the calling test, which goes on with the text unchanged.
    ASSERT_NE(at, std::string::npos) << from;
    for (; at != std::string::npos; at = text.find(quoted, at)) {
      text.replace(at, quoted.size(), "\"" + to + "\"");
      // Steps past the new text and its two quotes, so a replacement is not searched again.
      at += to.size() + 2;
    }
  }
  OptionsDialogServices Services() {
    OptionsDialogServices s;
    // The dialog gets a pointer to the fixture's member. The dialogs are locals of the test bodies
    // and so are gone before it.
    s.midi = &midi;
    s.scanVoiceBanks = [] {};
    return s;
  }
  NoMidi midi;
};

TEST_F(CaptionRoundTripTest, ExportedCaptionsTranslatedAndReadBackChangeTheWindows) {
  Form1 main;
  {
    // The scope destroys this dialog once the files are written; the edits below are then checked
    // on newly built windows.
    frmOptions options(&main, Services());
    options.LoadForm(1);
    Child<QPushButton>(&options, "cmdExportResource")->click();
  }
  // A failed export would have put up a box, as the next test shows.
  EXPECT_TRUE(boxes.shown.empty());
  // Every form of the export has its files, the later forms' placeholders too.
  for (auto [form, kind] : {std::pair{"Form1", "menu"}, {"Form1", "labelbutton"}, {"Form3", "menu"},
                            {"Form3", "labelbutton"}, {"frmNoteProperty", "labelbutton"},
                            {"frmOmakase", "labelbutton"}, {"frmPrefixmap", "labelbutton"},
                            {"frmVoicesetManager", "menu"}, {"frmVoicesetManager", "labelbutton"},
                            {"frmOptions", "labelbutton"}})
    EXPECT_TRUE(FileExists(Caption(form, kind))) << form << " " << kind;
  EXPECT_FALSE(FileExists(Caption("frmOptions", "menu")));
  EXPECT_NE(ReadCaptions("frmVoicesetManager", "labelbutton").find("Caption=\"原音設定\""), std::string::npos);

  std::string options = ReadCaptions("frmOptions", "labelbutton");
  EXPECT_NE(options.find("Caption=\"ｵﾌﾟｼｮﾝ\"\r\n"), std::string::npos);
  // TabTitle numbers count from 1, so TabTitle2 is the tab at index 1. It is left untranslated on
  // purpose of the check further down, where the tab must still carry the Japanese title.
  EXPECT_NE(options.find(".TabTitle2=\"原音の登録\""), std::string::npos);
  EXPECT_EQ(options.find(".List"), std::string::npos);  // lists only for the main window
  EXPECT_NE(options.find(".ToolTipText=\"MIDI IN デバイス\""), std::string::npos);
  Translate(options, "ｵﾌﾟｼｮﾝ", "Options");
  Translate(options, "全般", "General");
  Translate(options, "中間ファイルをキャッシュする", "Cache the intermediate files");
  Translate(options, "リソースエクスポート", "Export resources");
  Translate(options, "ｷｬﾝｾﾙ", "Cancel");
  Translate(options, "MIDI IN デバイス", "MIDI input device");
  ASSERT_TRUE(WriteUtf16File(Caption("frmOptions", "labelbutton"), options));

  std::string menus = ReadCaptions("Form1", "menu");
  EXPECT_EQ(menus.find("\"-\""), std::string::npos);  // separators have no lines
  Translate(menus, "ファイル(&F)", "File(&F)");
  Translate(menus, "オプション(&O)...", "Options(&O)...");
  ASSERT_TRUE(WriteUtf16File(Caption("Form1", "menu"), menus));
  std::string labels = ReadCaptions("Form1", "labelbutton");
  Translate(labels, "歌詞で挿入", "Insert lyrics");
  ASSERT_TRUE(WriteUtf16File(Caption("Form1", "labelbutton"), labels));

  // Has to be built and loaded after the files are rewritten, because LoadForm is where the
  // captions are taken in.
  frmOptions translated(nullptr, Services());
  translated.LoadForm(1);
  EXPECT_EQ(translated.windowTitle(), "Options");
  EXPECT_EQ(Child<QTabBar>(&translated, "tbsOptions")->tabText(0), "General");
  EXPECT_EQ(Child<QTabBar>(&translated, "tbsOptions")->tabText(1), QString::fromUtf8("原音の登録"));
  EXPECT_EQ(Child<QCheckBox>(&translated, "chkCacheTemp")->text(), "Cache the intermediate files");
  EXPECT_EQ(Child<QPushButton>(&translated, "cmdExportResource")->text(), "Export resources");
  EXPECT_EQ(Child<QPushButton>(&translated, "cmdCancel")->text(), "Cancel");
  EXPECT_EQ(Child<QLabel>(&translated, "lb01")->toolTip(), "MIDI input device");

  Form1 second;
  // The main window takes its captions through this explicit call, from both the menu file and the
  // labelbutton file. For example, mnFiles changes through the first and the tooltip of
  // cmdLyricIns through the second.
  second.Localize();
  EXPECT_EQ(second.findChild<QAction*>("mnFiles")->text(), "File(&F)");
  EXPECT_EQ(second.findChild<QAction*>("mnOptions")->text(), "Options(&O)...");
  // This entry was not translated, so the text exported for it comes back unchanged.
  EXPECT_EQ(second.findChild<QAction*>("mnQuit")->text(), QString::fromUtf8("終了(&Q)"));
  EXPECT_EQ(Child<QAbstractButton>(&second, "cmdLyricIns")->toolTip(), "Insert lyrics");

  // Exporting again writes the texts the windows hold now: the translations.
  Child<QPushButton>(&translated, "cmdExportResource")->click();
  EXPECT_NE(ReadCaptions("frmOptions", "labelbutton").find("Caption=\"Options\""), std::string::npos);
}

TEST_F(CaptionRoundTripTest, ExportFailureIsReported) {
  // A file where the res folder should be.
  test::WriteBytes(In("res"), "x");
  frmOptions options(nullptr, Services());
  options.LoadForm(1);
  Child<QPushButton>(&options, "cmdExportResource")->click();
  // Stops the test when no box was shown, since the next line reads the first one.
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "予期せぬエラー");
}

}  // namespace
}  // namespace nesk
