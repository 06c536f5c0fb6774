/*
 * Tests the options dialog from loading to storing: settings are put into the global
 * EditorSettings, the dialog fills its controls from them, and OK writes the controls back. Loaded
 * gives a filled dialog that is not shown, for looking at controls, while Show runs it modally and
 * presses a button. MIDI devices, file choices and message boxes come from fakes, and the
 * voice-bank scan is a counter. Only the page of the selected tab is enabled, which decides how a
 * test may reach a control: click() and keys need the right tab first, setChecked and setText do
 * not.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include "forms/frmOptions.h"
#include "forms_test_util.h"
#include "platform/text_codec.h"
#include "platform/text_path.h"

namespace nesk {
namespace {

using test::Child;
using test::WhenModal;

class FakeMidi : public MidiDeviceSource {
 public:
  std::vector<std::string> in{"Keyboard A", "Keyboard B"};
  std::vector<std::string> out{"Synth"};
  MidiDeviceList ListMidiInDevices(const std::string& name) override { return Make(in, name); }
  MidiDeviceList ListMidiOutDevices(const std::string& name) override { return Make(out, name); }
  // selected is the index of the named device, or -1 when it is not in the list: "Keyboard B"
  // gives 1, "Gone" gives -1. With equal names the last one would win, as the loop does not stop
  // at a match.
  static MidiDeviceList Make(const std::vector<std::string>& all, const std::string& name) {
    MidiDeviceList list{all, -1};
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i] == name) list.selected = int(i);
    return list;
  }
};

class OptionsTest : public test::FormsTest {
 protected:
  OptionsDialogServices Services() {
    OptionsDialogServices s;
    s.midi = &midi;
    // Counts the scans, so a test can tell that OK asked for one and Cancel did not.
    s.scanVoiceBanks = [this] { ++scans; };
    return s;
  }
  // A loaded dialog, not shown.
  std::unique_ptr<frmOptions> Loaded(int16_t tab = 1) {
    auto d = std::make_unique<frmOptions>(nullptr, Services());
    d->LoadForm(tab);
    return d;
  }
  // Shows the dialog modally, lets edit change its controls, then presses
  // the named button (and, when the dialog stays open, Cancel).
  bool Show(const std::function<void(QWidget*)>& edit, const char* button = "cmdOK", int16_t tab = 1) {
    // Captures by value because the action is stored in a timer and runs later, inside the
    // dialog's event loop; edit is copied along with it.
    WhenModal([=, this](QWidget* dialog) {
      if (edit) edit(dialog);
      Child<QPushButton>(dialog, button)->click();
      // An accepted or cancelled dialog is already hidden here. If it is still visible it must be
      // closed, or ShowDialog would not return.
      if (dialog->isVisible()) {
        stayed = true;
        if (QWidget* focus = dialog->focusWidget()) focusAfterOk = focus->objectName().toStdString();
        Child<QPushButton>(dialog, "cmdCancel")->click();
      }
    });
    return frmOptions::ShowDialog(tab, nullptr, Services());
  }

  FakeMidi midi;
  int scans = 0;
  // Show sets this but does not clear it; a test that calls Show repeatedly has to reset it and
  // focusAfterOk itself.
  bool stayed = false;
  std::string focusAfterOk;
};

template <typename T>
T* C(frmOptions& d, const char* name) {
  return Child<T>(&d, name);
}

// Whether the control itself is enabled: only the page of the selected tab is
// enabled, and the pages' state is not the controls' own.
bool Enabled(QWidget* w) {
  QWidget* page = w;
  while (page && page->objectName() != "picOptions") page = page->parentWidget();
  // isEnabledTo leaves the page's own state out of the answer. A control outside the pages has no
  // picOptions above it and is asked directly.
  return page ? w->isEnabledTo(page) : w->isEnabled();
}

// Tabs are counted from 1 here, as in LoadForm and ShowDialog; the tab bar counts from 0.
void SelectTab(frmOptions& d, int tab) { C<QTabBar>(d, "tbsOptions")->setCurrentIndex(tab - 1); }

// ---- Loading ----

TEST_F(OptionsTest, LoadFillsEveryTabFromTheSettings) {
  EditorSettingsData& s = EditorSettings();
  s.NoCopyVoiceParam = false;
  s.ExcludeVowelOnSetParam = true;
  s.NoCheckSetLyrics = true;
  s.CheckVoiceFile = true;
  s.EncPitchDatas = false;  // shown inverted
  s.OldTime = true;
  s.NonBatchMode = true;
  s.UseDLL = true;
  s.NoOtoReport = true;
  s.OtoList = {"bank1\t/v/one", "", "bank2\t/v/two"};
  s.CacheEnable = true;
  s.CacheDeleteByDate = true;
  s.CacheDeleteInterval = 7;
  // Zero is a valid stored size and must appear as "0", not as the designed 1000.
  s.CacheDeleteSize = 0;
  s.Tool1Path = "/t/join";
  s.Tool2Path = "/t/resample";
  s.VoiceRoot = "/voices";
  s.MidiInDevName = "Keyboard B";
  s.MidiOutDevName = "Gone";
  s.MidiSendNote = true;
  s.SharpFlat = "♭";
  auto d = Loaded();

  EXPECT_FALSE(C<QCheckBox>(*d, "chkNoCopyVoiceParam")->isChecked());
  EXPECT_TRUE(C<QCheckBox>(*d, "chkExcludeVowelOnSetParam")->isChecked());
  EXPECT_TRUE(Enabled(C<QCheckBox>(*d, "chkExcludeVowelOnSetParam")));
  // chkEncPitchDatas is ticked because its setting is false. chkNonBatchMode keeps its tick
  // although the next check finds it disabled.
  for (const char* name : {"chkNoCheckSetLyrics", "chkCheckVoiceFile", "chkEncPitchDatas", "chkOldTime",
                           "chkNonBatchMode", "chkUseDLL", "chkNoOtoReport", "chkMidiSendNote"})
    EXPECT_TRUE(C<QCheckBox>(*d, name)->isChecked()) << name;
  EXPECT_FALSE(Enabled(C<QCheckBox>(*d, "chkNonBatchMode")));  // the library route is on

  auto* list = C<QListWidget>(*d, "lstOtoList");
  // Stops the test on a wrong count, since the next line reads item 1.
  ASSERT_EQ(list->count(), 2);  // the empty entry is left out
  EXPECT_EQ(list->item(1)->text().toStdString(), "bank2\t/v/two");

  EXPECT_TRUE(C<QCheckBox>(*d, "chkCacheTemp")->isChecked());
  EXPECT_TRUE(C<QRadioButton>(*d, "optCacheDeleteByDate")->isChecked());
  EXPECT_TRUE(Enabled(C<QRadioButton>(*d, "optCacheDeleteByDate")));
  EXPECT_EQ(C<QLineEdit>(*d, "txtCacheDeleteDays")->text(), "7");
  EXPECT_EQ(C<QLineEdit>(*d, "txtCacheLimitSize")->text(), "0");

  EXPECT_EQ(C<QLineEdit>(*d, "txtTool1Path")->text(), "/t/join");
  EXPECT_EQ(C<QLineEdit>(*d, "txtTool2Path")->text(), "/t/resample");
  EXPECT_TRUE(C<QCheckBox>(*d, "chkVoiceRoot")->isChecked());
  EXPECT_EQ(C<QLineEdit>(*d, "txtVoiceParent")->text(), "/voices");
  EXPECT_TRUE(Enabled(C<QLineEdit>(*d, "txtVoiceParent")));

  EXPECT_EQ(C<QComboBox>(*d, "cboMidiDev")->currentText(), "Keyboard B");
  EXPECT_EQ(C<QComboBox>(*d, "cboMidiOutDev")->currentText(), "");  // not present: the box opens empty
  // Only "Synth" is listed: the stored name that is not present is not added to the choices.
  EXPECT_EQ(C<QComboBox>(*d, "cboMidiOutDev")->count(), 1);
  // MidiProgramChange was left at its default, which leaves the box unticked and the program list
  // disabled.
  EXPECT_FALSE(C<QCheckBox>(*d, "chkMidiSendPC")->isChecked());
  EXPECT_FALSE(Enabled(C<QComboBox>(*d, "cboMidiProgram")));
  EXPECT_EQ(C<QComboBox>(*d, "cboSharpFlat")->currentText(), QString::fromUtf8("♭"));
}

TEST_F(OptionsTest, CacheOffKeepsTheDesignedNumbersAndDisablesTheOptions) {
  EditorSettings().CacheEnable = false;
  // With the cache off this value must not reach the box, which keeps its designed 1000.
  EditorSettings().CacheDeleteSize = 55;
  auto d = Loaded();
  EXPECT_FALSE(C<QCheckBox>(*d, "chkCacheTemp")->isChecked());
  EXPECT_EQ(C<QLineEdit>(*d, "txtCacheLimitSize")->text(), "1000");
  EXPECT_EQ(C<QLineEdit>(*d, "txtCacheDeleteDays")->text(), "30");
  EXPECT_TRUE(C<QRadioButton>(*d, "optCacheNoDelete")->isChecked());
  for (const char* name : {"optCacheNoDelete", "optCacheDeleteOnUnload", "optCacheDeleteBySize",
                           "optCacheDeleteByDate", "txtCacheLimitSize", "txtCacheDeleteDays"})
    EXPECT_FALSE(Enabled(C<QWidget>(*d, name))) << name;
  // A button on a disabled page ignores click(), so the tab has to be selected first. It also lets
  // the next check use plain isEnabled.
  SelectTab(*d, 3);
  C<QCheckBox>(*d, "chkCacheTemp")->click();
  EXPECT_TRUE(C<QWidget>(*d, "txtCacheDeleteDays")->isEnabled());
}

TEST_F(OptionsTest, SelectedTabAndCtrlTab) {
  struct Case {
    int16_t tab;
    int shown;
  };
  // Tabs 1 to 5 map to index 0 to 4; a number outside that range, such as 0, 6 or -1, opens the
  // first tab.
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{5, 4}, Case{6, 0}, Case{-1, 0}}) {
    auto d = Loaded(c.tab);
    EXPECT_EQ(C<QTabBar>(*d, "tbsOptions")->currentIndex(), c.shown) << c.tab;
    EXPECT_EQ(d->findChild<QStackedWidget*>()->currentIndex(), c.shown) << c.tab;
  }
  auto d = Loaded(5);
  d->show();
  // Each key below goes to a control on the page selected at that moment, as a disabled widget
  // does not handle keys. The dialog must see Ctrl+Tab although the focus control gets it first.
  QWidget* inside = C<QComboBox>(*d, "cboMidiDev");
  QTest::keyClick(inside, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(C<QTabBar>(*d, "tbsOptions")->currentIndex(), 0);  // from the last tab back to the first
  QTest::keyClick(C<QCheckBox>(*d, "chkUseDLL"), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(C<QTabBar>(*d, "tbsOptions")->currentIndex(), 1);
  // Only the forward direction switches tabs; the backward key leaves the second tab selected.
  QTest::keyClick(C<QListWidget>(*d, "lstOtoList"), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(C<QTabBar>(*d, "tbsOptions")->currentIndex(), 1);
  // Only the page of the selected tab is enabled.
  auto* pages = d->findChild<QStackedWidget*>();
  EXPECT_EQ(pages->currentIndex(), 1);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pages->widget(i)->objectName(), "picOptions");
    EXPECT_EQ(pages->widget(i)->isEnabled(), i == 1) << i;
  }
}

TEST_F(OptionsTest, FrameKeepsItsSizeOnEveryTab) {
  for (int16_t tab : {1, 2, 3, 4, 5}) {
    auto d = Loaded(tab);
    d->show();
    // Equal minimum and maximum sizes fix the frame, so Qt holds the resize below to the old size.
    EXPECT_EQ(d->minimumSize(), d->maximumSize()) << tab;
    EXPECT_GE(d->width(), 600) << tab;
    const QSize before = d->size();
    d->resize(before.width() + 300, before.height() + 200);
    EXPECT_EQ(d->size(), before) << tab;
  }
}

TEST_F(OptionsTest, DependentControls) {
  auto d = Loaded();
  auto* dll = C<QCheckBox>(*d, "chkUseDLL");
  auto* batch = C<QCheckBox>(*d, "chkNonBatchMode");
  // The first click ticks the box and disables chkNonBatchMode; the second one gives it back.
  dll->click();
  EXPECT_FALSE(batch->isEnabled());
  dll->click();
  EXPECT_TRUE(batch->isEnabled());

  auto* noCopy = C<QCheckBox>(*d, "chkNoCopyVoiceParam");
  auto* vowel = C<QCheckBox>(*d, "chkExcludeVowelOnSetParam");
  EXPECT_TRUE(noCopy->isChecked());  // the default setting
  EXPECT_FALSE(vowel->isEnabled());
  noCopy->click();
  EXPECT_TRUE(vowel->isEnabled());

  // The checks below use plain isEnabled, which is also false for a control on a disabled page.
  SelectTab(*d, 4);
  auto* root = C<QCheckBox>(*d, "chkVoiceRoot");
  auto* parent = C<QLineEdit>(*d, "txtVoiceParent");
  root->setChecked(true);
  EXPECT_TRUE(parent->isEnabled());
  EXPECT_TRUE(C<QPushButton>(*d, "cmdBrowsVFolder")->isEnabled());
  // Unticking the root box throws this typed folder away and puts the default "voice" back.
  parent->setText("/elsewhere");
  root->setChecked(false);
  EXPECT_FALSE(parent->isEnabled());
  EXPECT_EQ(parent->text(), "voice");

  SelectTab(*d, 5);
  C<QCheckBox>(*d, "chkMidiSendPC")->click();
  EXPECT_TRUE(C<QComboBox>(*d, "cboMidiProgram")->isEnabled());
}

// ---- OK and Cancel ----

TEST_F(OptionsTest, OkWritesEveryTabBackAndCancelWritesNothing) {
  // The comment and the blank line are skipped, which leaves three programs. Index 2 is then "3
  // Organ", and OK stores 3 for it.
  test::WriteBytes(In("program.txt"), Utf8ToCp932("# programs\r\n1 Piano\r\n\r\n2 Bright Piano\r\n3 Organ\r\n"));
  // Used for both runs below. The setters work on disabled controls too, so it need not switch
  // tabs to reach every page.
  auto edit = [](QWidget* d) {
    Child<QCheckBox>(d, "chkEncPitchDatas")->setChecked(true);
    Child<QCheckBox>(d, "chkUseDLL")->setChecked(true);
    Child<QCheckBox>(d, "chkNoOtoReport")->setChecked(true);
    Child<QCheckBox>(d, "chkNoCopyVoiceParam")->setChecked(false);
    Child<QCheckBox>(d, "chkExcludeVowelOnSetParam")->setChecked(true);
    Child<QCheckBox>(d, "chkCacheTemp")->setChecked(true);
    Child<QRadioButton>(d, "optCacheDeleteBySize")->setChecked(true);
    Child<QLineEdit>(d, "txtCacheLimitSize")->setText("2.5GB");
    Child<QLineEdit>(d, "txtTool1Path")->setText("");
    Child<QLineEdit>(d, "txtTool2Path")->setText("/x/resampler");
    Child<QCheckBox>(d, "chkVoiceRoot")->setChecked(true);
    Child<QLineEdit>(d, "txtVoiceParent")->setText("/my/voices");
    Child<QComboBox>(d, "cboMidiDev")->setCurrentIndex(1);
    // The output box takes free text, so a name that is not among the devices is stored as typed.
    Child<QComboBox>(d, "cboMidiOutDev")->setEditText("Typed Out");
    Child<QCheckBox>(d, "chkMidiSendPC")->setChecked(true);
    Child<QComboBox>(d, "cboMidiProgram")->setCurrentIndex(2);
    Child<QCheckBox>(d, "chkMidiSendNote")->setChecked(true);
    Child<QComboBox>(d, "cboSharpFlat")->setCurrentIndex(2);
  };
  const EditorSettingsData before = EditorSettings();
  // Cancel comes first, while the settings are still the defaults; after an OK with the same edits
  // a wrongly stored value would not show.
  EXPECT_FALSE(Show(edit, "cmdCancel"));
  EXPECT_EQ(EditorSettings(), before);
  EXPECT_EQ(scans, 0);

  EXPECT_TRUE(Show(edit));
  const EditorSettingsData& s = EditorSettings();
  EXPECT_FALSE(s.EncPitchDatas);
  EXPECT_TRUE(s.UseDLL);
  EXPECT_TRUE(s.NoOtoReport);
  EXPECT_FALSE(s.NoCopyVoiceParam);
  EXPECT_TRUE(s.ExcludeVowelOnSetParam);
  EXPECT_TRUE(s.CacheEnable);
  EXPECT_TRUE(s.CacheDeleteBySize);
  EXPECT_FALSE(s.CacheDeleteByDate);
  EXPECT_EQ(s.CacheDeleteSize, 2);  // the leading number, halves to even
  EXPECT_EQ(s.Tool1Path, "");       // taken without a check
  EXPECT_EQ(s.Tool2Path, "/x/resampler");
  EXPECT_EQ(s.VoiceRoot, "/my/voices");
  // An empty list is stored as one empty entry. Loading leaves empty entries out, so it comes back
  // as an empty list.
  EXPECT_EQ(s.OtoList, std::vector<std::string>{""});
  EXPECT_EQ(s.MidiInDevName, "Keyboard B");
  EXPECT_EQ(s.MidiOutDevName, "Typed Out");
  EXPECT_EQ(s.MidiProgramChange, 3);
  EXPECT_TRUE(s.MidiSendNote);
  EXPECT_EQ(s.SharpFlat, "b");
  // One scan in total: the cancelled run added none.
  EXPECT_EQ(scans, 1);

  // The close box after an earlier OK gives false and changes nothing.
  const EditorSettingsData after = EditorSettings();
  WhenModal([](QWidget* d) {
    Child<QCheckBox>(d, "chkOldTime")->setChecked(true);
    d->close();
  });
  EXPECT_FALSE(frmOptions::ShowDialog(1, nullptr, Services()));
  EXPECT_EQ(EditorSettings(), after);
}

TEST_F(OptionsTest, CacheNumbersAreCheckedOnOk) {
  struct Case {
    const char* option;
    const char* box;
    const char* text;
    bool cacheOn;
    const char* message;  // nullptr: accepted
  };
  // What counts is the number read from the text: "", "abc" and "0" are all refused, while "-3" is
  // not zero and passes. The row with the cache off shows that the check runs even then.
  const Case cases[] = {
      {"optCacheDeleteByDate", "txtCacheDeleteDays", "", true, "期限の設定が不正"},
      {"optCacheDeleteByDate", "txtCacheDeleteDays", "0", true, "期限の設定が不正"},
      {"optCacheDeleteByDate", "txtCacheDeleteDays", "abc", true, "期限の設定が不正"},
      {"optCacheDeleteByDate", "txtCacheDeleteDays", "", false, "期限の設定が不正"},
      {"optCacheDeleteByDate", "txtCacheDeleteDays", "-3", true, nullptr},
      {"optCacheDeleteBySize", "txtCacheLimitSize", "", true, "上限の設定が不正"},
      {"optCacheDeleteBySize", "txtCacheLimitSize", "0.0", true, "上限の設定が不正"},
      {"optCacheDeleteBySize", "txtCacheLimitSize", "99999999999", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " '" + c.text + "'");
    // Needed in each pass because an accepted case stores its values, and a later refused case
    // expects CacheEnable to be at its default.
    ResetEditorSettings();
    boxes.shown.clear();
    stayed = false;
    focusAfterOk.clear();
    bool ok = Show([&](QWidget* d) {
      Child<QCheckBox>(d, "chkCacheTemp")->setChecked(true);
      Child<QRadioButton>(d, c.option)->setChecked(true);
      Child<QLineEdit>(d, c.box)->setText(QString::fromUtf8(c.text));
      // Set last, so that the option and the text are already in place when the cache is switched
      // off and their controls become disabled.
      Child<QCheckBox>(d, "chkCacheTemp")->setChecked(c.cacheOn);
    });
    if (c.message) {
      // The false comes from the Cancel that Show presses after the refused OK.
      EXPECT_FALSE(ok);
      EXPECT_TRUE(stayed);
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, c.message);
      EXPECT_EQ(boxes.shown[0].title, "NESK");
      if (c.cacheOn) {  // a disabled box cannot take the focus
        EXPECT_EQ(focusAfterOk, c.box);
      }
      // The cache box was ticked in most cases, so a false here shows that a refused OK stored
      // nothing.
      EXPECT_FALSE(EditorSettings().CacheEnable);
    } else {
      EXPECT_TRUE(ok);
      EXPECT_TRUE(boxes.shown.empty());
    }
  }
  // Reads the result of the last table row, 99999999999, which is beyond a 32-bit integer. That
  // row has to stay last.
  EXPECT_EQ(EditorSettings().CacheDeleteSize, 2147483647);  // held at the end of its range
}

TEST_F(OptionsTest, NegativeDaysAreStored) {
  EXPECT_TRUE(Show([](QWidget* d) {
    Child<QCheckBox>(d, "chkCacheTemp")->setChecked(true);
    Child<QRadioButton>(d, "optCacheDeleteByDate")->setChecked(true);
    Child<QLineEdit>(d, "txtCacheDeleteDays")->setText("-3");
  }));
  EXPECT_TRUE(EditorSettings().CacheDeleteByDate);
  // The sign survives: the value is neither refused nor raised to zero.
  EXPECT_EQ(EditorSettings().CacheDeleteInterval, -3);
}

TEST_F(OptionsTest, VoiceRootAndAccidentals) {
  struct Case {
    const char* voiceParent;
    const char* stored;
  };
  // The default name "voice" and an empty box are both stored as empty. The comparison heeds
  // letter case, so "Voice" is kept as a folder of its own.
  for (Case c : {Case{"voice", ""}, Case{"", ""}, Case{"/v", "/v"}, Case{"Voice", "Voice"}}) {
    EXPECT_TRUE(Show([&](QWidget* d) {
      Child<QCheckBox>(d, "chkVoiceRoot")->setChecked(true);
      Child<QLineEdit>(d, "txtVoiceParent")->setText(c.voiceParent);
    }));
    EXPECT_EQ(EditorSettings().VoiceRoot, c.stored) << c.voiceParent;
  }

  struct Sharp {
    const char* setting;
    int item;
    const char* stored;
  };
  // "x" matches no item, so nothing is selected, and an OK without any edit then replaces the
  // stored value by an empty string.
  for (Sharp c : {Sharp{"#", 0, "#"}, Sharp{"b", 2, "b"}, Sharp{"♯", 1, "♯"}, Sharp{"x", -1, ""}}) {
    EditorSettings().SharpFlat = c.setting;
    // The temporary dialog lives until the end of this statement, long enough for the index to be
    // read.
    EXPECT_EQ(C<QComboBox>(*Loaded(), "cboSharpFlat")->currentIndex(), c.item) << c.setting;
    // A null function means no edit: the dialog is opened and OK pressed at once, so it stores
    // what loading has selected.
    EXPECT_TRUE(Show(nullptr));
    EXPECT_EQ(EditorSettings().SharpFlat, c.stored) << c.setting;
  }
}

TEST_F(OptionsTest, ProgramList) {
  // No program.txt, no program: an empty list and 0, also with the box ticked.
  EXPECT_TRUE(Show([](QWidget* d) { Child<QCheckBox>(d, "chkMidiSendPC")->setChecked(true); }));
  EXPECT_EQ(EditorSettings().MidiProgramChange, 0);

  test::WriteBytes(In("program.txt"), Utf8ToCp932("1 ピアノ\r\n#2 skipped\r\n2 オルガン\r\n"));
  EditorSettings().MidiProgramChange = 2;
  {
    auto d = Loaded();
    // The line starting with # is not listed, so the stored 2 selects the second of two items.
    EXPECT_EQ(C<QComboBox>(*d, "cboMidiProgram")->count(), 2);
    EXPECT_EQ(C<QComboBox>(*d, "cboMidiProgram")->currentText(), QString::fromUtf8("2 オルガン"));
    EXPECT_TRUE(C<QCheckBox>(*d, "chkMidiSendPC")->isChecked());
  }
  // The list still has a program selected; the unticked box alone makes OK store 0.
  EXPECT_TRUE(Show([](QWidget* d) { Child<QCheckBox>(d, "chkMidiSendPC")->setChecked(false); }));
  EXPECT_EQ(EditorSettings().MidiProgramChange, 0);

  // A stored program beyond the list: the load reports it and the dialog
  // still opens with what was filled.
  std::filesystem::remove(In("program.txt"));
  EditorSettings().MidiProgramChange = 5;
  EditorSettings().MidiSendNote = true;
  // Program 5 cannot be selected in an empty list. The checks below show that the requested tab 4
  // (index 3) and the tool path are set all the same.
  auto d = Loaded(4);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "予期しないエラー");
  EXPECT_EQ(C<QTabBar>(*d, "tbsOptions")->currentIndex(), 3);
  EXPECT_EQ(C<QLineEdit>(*d, "txtTool1Path")->text().toStdString(), EditorSettings().Tool1Path);

  // With DebugMode the error is not caught.
  EditorSettings().DebugMode = true;
  // The exception leaves LoadForm, and the unique_ptr inside Loaded frees the half-filled dialog.
  EXPECT_THROW(Loaded(), std::exception);
}

// ---- Voice-bank registration ----

TEST_F(OptionsTest, RegisteringVoiceBanks) {
  // An entry is a name and a folder with a tab between them; "bare" has neither tab nor folder.
  EditorSettings().OtoList = {"one\t/v/1", "two\t/v/2", "bare"};
  auto d = Loaded(2);
  auto* list = C<QListWidget>(*d, "lstOtoList");
  auto* name = C<QLineEdit>(*d, "txtOtoName");
  auto* path = C<QLineEdit>(*d, "txtOtoPath");
  auto* add = C<QPushButton>(*d, "cmdOtoAdd");
  auto* set = C<QPushButton>(*d, "cmdOtoSet");
  auto* del = C<QPushButton>(*d, "cmdOtoDelete");
  // With both boxes empty and no row selected, none of the three buttons has anything to work on.
  EXPECT_FALSE(add->isEnabled());
  EXPECT_FALSE(set->isEnabled());
  EXPECT_FALSE(del->isEnabled());

  list->setCurrentRow(1);
  EXPECT_EQ(name->text(), "two");
  EXPECT_EQ(path->text(), "/v/2");
  EXPECT_TRUE(del->isEnabled());
  EXPECT_TRUE(set->isEnabled());
  name->setText("zwei");
  // Writes name and folder from the boxes over the selected row; the list keeps its length.
  set->click();
  EXPECT_EQ(list->item(1)->text(), "zwei\t/v/2");

  list->setCurrentRow(2);  // an entry without a folder
  EXPECT_EQ(name->text(), "bare");
  EXPECT_EQ(path->text(), "");
  EXPECT_FALSE(set->isEnabled());

  // A comma cannot be typed into the name.
  name->clear();
  name->setFocus();
  // Sent as key presses because the comma is dropped from typed input. The folder box below does
  // keep its comma.
  QTest::keyClicks(name, "a,b");
  EXPECT_EQ(name->text(), "ab");
  path->setText("/v/a,b");
  EXPECT_TRUE(add->isEnabled());
  add->click();
  EXPECT_EQ(list->count(), 4);
  EXPECT_EQ(list->item(3)->text(), "ab\t/v/a,b");
  EXPECT_EQ(name->text(), "");
  EXPECT_EQ(path->text(), "");

  list->setCurrentRow(0);
  // Removing row 0 moves the others up: "zwei" goes from row 1 to row 0 and the count from 4 to 3.
  del->click();
  EXPECT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), "zwei\t/v/2");
}

TEST_F(OptionsTest, BrowseButtons) {
  // Voice folder: the chosen file's folder, named by its character file or
  // else by the folder's last component.
  std::filesystem::create_directories(In("banks/named"));
  std::filesystem::create_directories(In("banks/plain"));
  test::WriteBytes(In("banks/named/character.txt"), Utf8ToCp932("name=歌う声\r\n"));
  // The answers are used up in order, one for each browse click, and nullopt is a cancelled
  // dialog. The requests are recorded in the same order, so requests[3] belongs to cmdBrowsTool1
  // and requests[5] to cmdBrowsVFolder.
  files.answers = {In("banks/named/あ.wav"), In("banks/plain/a.wav"), std::nullopt,
                   "/opt/tools/join", std::nullopt, "/data/voices/dummy"};
  auto d = Loaded(2);
  C<QPushButton>(*d, "cmdOtoFolder")->click();
  EXPECT_EQ(C<QLineEdit>(*d, "txtOtoPath")->text().toStdString(), In("banks/named"));
  EXPECT_EQ(C<QLineEdit>(*d, "txtOtoName")->text(), QString::fromUtf8("歌う声"));
  EXPECT_EQ(files.requests[0].proposedName, "あ.wav");
  C<QPushButton>(*d, "cmdOtoFolder")->click();
  // This folder has no character.txt, so its last component becomes the name and replaces the one
  // found before.
  EXPECT_EQ(C<QLineEdit>(*d, "txtOtoName")->text(), "plain");
  C<QPushButton>(*d, "cmdOtoFolder")->click();  // cancelled: the boxes keep their texts
  EXPECT_EQ(C<QLineEdit>(*d, "txtOtoName")->text(), "plain");

  SelectTab(*d, 4);
  C<QPushButton>(*d, "cmdBrowsTool1")->click();
  EXPECT_EQ(C<QLineEdit>(*d, "txtTool1Path")->text(), "/opt/tools/join");
  EXPECT_TRUE(files.requests[3].fileMustExist);
  // Read before the click, because the next answer is a cancel and the box must keep this text.
  std::string tool2 = C<QLineEdit>(*d, "txtTool2Path")->text().toStdString();
  C<QPushButton>(*d, "cmdBrowsTool2")->click();
  EXPECT_EQ(C<QLineEdit>(*d, "txtTool2Path")->text().toStdString(), tool2);
  // cmdBrowsVFolder is enabled only while this box is ticked, and a disabled button would ignore
  // the click.
  C<QCheckBox>(*d, "chkVoiceRoot")->setChecked(true);
  C<QPushButton>(*d, "cmdBrowsVFolder")->click();
  // The last component of the chosen file is cut off: /data/voices/dummy gives /data/voices.
  EXPECT_EQ(C<QLineEdit>(*d, "txtVoiceParent")->text(), "/data/voices");
  EXPECT_EQ(files.requests[5].proposedName, "dummy");

  // Replaces both tool paths, including the one just chosen, by the default tools in the program
  // folder, joined with a backslash.
  C<QPushButton>(*d, "Command1")->click();
  EXPECT_EQ(C<QLineEdit>(*d, "txtTool1Path")->text().toStdString(), TextPath(ProgramFolder()) + "\\tapejoin");
  EXPECT_EQ(C<QLineEdit>(*d, "txtTool2Path")->text().toStdString(), TextPath(ProgramFolder()) + "\\resampler");
}

}  // namespace
}  // namespace nesk
