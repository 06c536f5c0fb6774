/*
 * Checks the models behind two dialogs without opening a window. The default-property tests put
 * values into the shared EditorSettings, Load them into a model, act as the user would and Store
 * them back, so they reset the settings first. The sound list test writes a frequency table to a
 * scratch folder and reads note and length from it.
 */
#include <gtest/gtest.h>

#include "notedialogs/DefaultProperty.h"
#include "notedialogs/SoundList.h"
#include "platform/paths.h"
#include "services/EditorSettings.h"
#include "songdata/FreqTableFile.h"
#include "songdata/OtoEntries.h"
#include "test_files.h"

namespace nesk {
namespace {

TEST(DefaultProperty, StoredFlagsReopenInTheDialogsOrder) {
  struct Case {
    const char* stored;
    const char* shown;
  };
  // Loading and rebuilding puts B ahead of Y, writes g with its sign and holds B at 100, so the
  // text may change though the user touched nothing.
  for (Case c : {Case{"Y80B20", "B20Y80"}, Case{"B40Ng-20H30", "B40Ng-20H30"}, Case{"", ""}, Case{"g0", "g+0"},
                 Case{"B300", "B100"}}) {
    ResetEditorSettings();
    EditorSettings().DefaultFlags = c.stored;
    DefaultPropertyModel m;
    m.Load();
    EXPECT_EQ(m.BuildFlagString(), c.shown) << c.stored;
  }
  ResetEditorSettings();
  EditorSettings().DefaultFlags = "B40Ng-20H30";
  DefaultPropertyModel m;
  m.Load();
  EXPECT_TRUE(m.chkBre && m.chkNoFilter && m.chkGFactor && !m.chkYFlag);
  EXPECT_EQ(m.otherFlags, "H30");
  EXPECT_EQ(m.captionG, "g-20");
  // With no Y in the stored text the caption still shows 100, while the box stays unchecked and
  // the slider disabled.
  EXPECT_EQ(m.captionY, "Y100");
  EXPECT_FALSE(m.SliderEnabled(DefaultSlider::YFlag));
}

TEST(DefaultProperty, BoxesAreHeldToTheirSliders) {
  ResetEditorSettings();
  EditorSettings().DefaultVolume = 300;
  DefaultPropertyModel m;
  m.Load();
  EXPECT_EQ(m.slider[0], 200);
  EXPECT_EQ(m.txtVolume, "200");
  m.txtModulation = "-150";
  m.BoxLostFocus(DefaultSlider::Modulation);
  EXPECT_EQ(m.slider[1], -100);
  // A typed number counts only once its box lost the focus.
  m.txtVolume = "50";
  // Checking the box without moving its slider stores g+0, so a zero value is still written out.
  m.chkGFactor = true;
  m.Store();
  EXPECT_EQ(EditorSettings().DefaultVolume, 200);
  EXPECT_EQ(EditorSettings().DefaultModulation, -100);
  EXPECT_EQ(EditorSettings().DefaultFlags, "g+0");
  // Clear changes only the model; the settings follow with the next Store.
  m.Clear();
  m.Store();
  EXPECT_EQ(EditorSettings().DefaultVolume, 100);
  EXPECT_EQ(EditorSettings().DefaultModulation, 0);
  EXPECT_EQ(EditorSettings().DefaultFlags, "");
}

TEST(SoundList, SampleLengthAndNoteComeFromTheTable) {
  nesk::testing_files::ScratchFolder dir("soundlist");
  std::string sample = dir.path() + "/a.wav";
  FrqHeader h;
  h.freq_avg = 440;
  h.length = 100;
  // Writing and reading both take the sample's path, and a.wav itself is never created. The 200
  // values are two for each of the 100 in the header's length.
  ASSERT_TRUE(WriteFrqFile(h, std::vector<double>(200, 1.0), sample));
  int32_t length = 0;
  EXPECT_EQ(SampleNoteFromFrq(sample, 120, length), 45);
  EXPECT_EQ(length, 2229);
  // Without a table: note 36 and the main window's default length.
  ClearVoiceData();
  SoundListModel m;
  EXPECT_TRUE(m.Open(dir.path(), 0));
  EXPECT_EQ(m.tempo, 120);
  EXPECT_FALSE(m.Open(dir.path(), 100));
  int32_t note = 0;
  // length still holds 2229 from above, so the 0 below shows that InsertValues overwrites it.
  m.InsertValues("b", note, length);
  EXPECT_EQ(note, 36);
  EXPECT_EQ(length, 0);
}

}  // namespace
}  // namespace nesk
