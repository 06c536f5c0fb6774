// The graphical entry editor's model: unit conversions, handle values and
// their limits, the preview's arguments, scrolling and zoom, and rows whose
// sample is missing.
#include <cmath>

#include "editor_test_util.h"
#include "platform/paths.h"
#include "songdata/FreqTableFile.h"
#include "songdata/OtoEntries.h"
#include "voicebank/OtoEditor.h"

namespace nesk::test {
namespace {

// A test writes its wave file and oto.ini into the scratch folder before it calls OpenOn, which
// loads what is on disk at that moment. m is constructed from ui and e from m, so these members
// must stay in this order.
class OtoEditorTest : public ::testing::Test {
 protected:
  ScratchFolder dir;
  FakeManagerUi ui;
  VoiceSetManager m{ui};
  OtoEditorModel e{m};
  std::string At(const std::string& rel) const { return dir / rel; }
  // Opens the editor on the row of a name; the handle left edge that puts a
  // marker at a position p (units).
  void OpenOn(const std::string& name) {
    // The order counts: the entries are loaded, the dialog is begun on the folder, a row is
    // selected, and then Open works on the selected row.
    LoadOtoIni(dir.path());
    m.BeginDialog(dir.path(), "", "", At("cache"), "", false);
    m.SelectRow(m.FindKey(name));
    ASSERT_TRUE(e.Open(dir.path(), At("cache")));
    e.Resize(10000, 3000, 255);
  }
  // Goes from units back to a handle's left edge in twips, undoing the conversion in HandleValue.
  // The handle is centred on its marker, so half its width comes off.
  double LeftAt(double p) const { return p / e.ViewScale - e.ViewLeft - kHandleHalf; }
};

// One millisecond is 44.1 units, so 120 ms is 5292. Text is read as far as it forms a number, and
// empty text counts as 0.
TEST(OtoEditorUnits, MillisecondsAndUnits) {
  EXPECT_NEAR(MsTextToUnits("120"), 5292, 1e-9);
  EXPECT_EQ(UnitsToMsText(5292), "120");
  EXPECT_EQ(UnitsToMsText(-5292), "-120");
  EXPECT_EQ(MsTextToUnits(""), 0);
  EXPECT_EQ(MsTextToUnits("12abc"), MsTextToUnits("12"));
  EXPECT_EQ(UnitsToMsText(22.05), "1");  // 0.5 ms rounds up
}

TEST_F(OtoEditorTest, LoadsTheRowAndItsSample) {
  PutWav(At("sub/a.wav"), 44100);
  PutLines(At("sub/oto.ini"), {"a.wav=あ,100,50,-120,80,20"});
  OpenOn("sub\\a.wav");
  EXPECT_EQ(e.EntryCaption, "a.wav \"あ\"");
  EXPECT_TRUE(e.SampleReady);
  EXPECT_NEAR(e.SampleLength, 44100, 1e-9);
  EXPECT_NEAR(e.OffsetLen, 4410, 1e-9);
  EXPECT_NEAR(e.BlankLen, -5292, 1e-9);
  // A negative blank stands right of the offset.
  const MarkerPositions mk = e.Markers();
  EXPECT_NEAR(mk.v - mk.o, 5292 / e.ViewScale, 1e-9);
  EXPECT_NEAR(mk.start, 4410 / e.ViewScale, 1e-9);  // 100 ms from the left edge
  // The closing 120 follows from the blank of -120 ms, which ends the sound 120 ms after the
  // offset.
  const auto args = e.PreviewArguments("resampler", "tmp\\temp.wav");
  EXPECT_EQ(args, (std::vector<std::string>{"resampler", e.SamplePath, "tmp\\temp.wav", "100", "100", "N", "100",
                                            "120"}));
}

TEST_F(OtoEditorTest, HandleLimits) {
  PutWav(At("a.wav"), 44100);
  PutLines(At("oto.ini"), {"a.wav=,100,50,200,80,20"});
  OpenOn("a.wav");
  struct Case {
    int handle;
    double at;  // where the handle is dropped (units)
    bool shift;
    double want;
  };
  const double off = 4410, len = 44100, cons = 2205, blank = 8820;
  // A blank without Shift is measured back from the sample's end and stops at the consonant's end:
  // 44100 - 2205 - 4410 = 37485. With Shift it is a negative distance from the offset.
  // Pre-utterance and overlap stop where the blank part begins, 44100 - 4410 - 8820 = 30870 units
  // after the offset, but the overlap may also lie left of the offset.
  const Case cases[] = {
      {kHandleOffset, -1000, false, 0},
      {kHandleConsonant, off - 500, false, 0},
      {kHandleConsonant, off + 1000, false, 1000},
      {kHandleBlank, off + 10, false, len - cons - off},  // left of the consonant end
      {kHandleBlank, len + 500, false, 0},
      {kHandleBlank, len + 500, true, off - len},  // Shift: past the end
      {kHandleBlank, off + 3000, true, -3000},
      {kHandleBlank, off - 300, true, 0},
      {kHandlePreUtterance, off - 10, false, 0},
      {kHandlePreUtterance, len, false, len - off - blank},
      {kHandleOverlap, off - 400, false, -400},
      {kHandleOverlap, len, false, len - off - blank},
  };
  // The cases share one opened entry, so HandleValue must compute its result without storing it.
  for (const Case& c : cases) {
    EXPECT_NEAR(e.HandleValue(c.handle, LeftAt(c.at), c.shift), c.want, 1e-6) << c.handle << " at " << c.at;
  }
}

TEST_F(OtoEditorTest, ADragWritesAllFiveValuesAndClearsTheCache) {
  PutWav(At("a.wav"), 44100);
  PutLines(At("oto.ini"), {"a.wav=,100.4,50,200,80,20"});
  Put(At("cache/3_a_C4_100.wav"), "x");
  OpenOn("a.wav");
  // Dropped 2000 units left of the offset, the consonant is held at 0. The untouched offset is
  // written back too, so 100.4 turns into a whole 100.
  e.ReleaseHandle(kHandleConsonant, LeftAt(e.OffsetLen - 2000), false);
  const auto& c = m.Row(m.SelectedIndex()).Cells;
  EXPECT_EQ(std::vector<std::string>(c.begin() + 2, c.begin() + 7),
            (std::vector<std::string>{"100", "0", "200", "80", "20"}));
  EXPECT_TRUE(m.Modified);
  EXPECT_FALSE(FileExists(At("cache/3_a_C4_100.wav")));
  EXPECT_EQ(m.Boxes.txtFixedLen, "0");
}

TEST_F(OtoEditorTest, MissingSampleLoadsItsOwnValuesAndTakesNoDrag) {
  PutWav(At("a.wav"), 44100);
  PutLines(At("oto.ini"), {"a.wav=,100,50,200,80,20", "gone.wav=,7,7,7,7,7"});
  OpenOn("a.wav");
  e.StepDown();  // to gone.wav, whose file does not exist
  EXPECT_EQ(m.Row(m.SelectedIndex()).name(), "gone.wav");
  EXPECT_FALSE(e.SampleReady);
  EXPECT_EQ(e.EntryCaption, "");
  EXPECT_TRUE(e.WaveSamples.empty());
  EXPECT_NEAR(e.OffsetLen, MsTextToUnits("7"), 1e-9);
  // Without a sample the drop is ignored. Otherwise 30000 units would write an offset of about 680
  // ms over the 7.
  e.ReleaseHandle(kHandleOffset, LeftAt(30000), false);
  EXPECT_EQ(m.Row(m.SelectedIndex()).Cells[kColOffset], "7");
  EXPECT_FALSE(m.Modified);
  EXPECT_TRUE(e.PreviewArguments("r", "t").empty());
  e.StepUp();
  EXPECT_TRUE(e.SampleReady);
}

// 4410 units are 100 ms, so an offset of 100 ms leaves a length of zero and no command to run.
TEST_F(OtoEditorTest, PreviewWithNothingToPlayRunsNothing) {
  PutWav(At("a.wav"), 4410);
  PutLines(At("oto.ini"), {"a.wav=,100,0,0,0,0"});
  OpenOn("a.wav");
  EXPECT_TRUE(e.PreviewArguments("r", "t").empty());
}

TEST_F(OtoEditorTest, ZoomStepsAndScrollRange) {
  PutWav(At("a.wav"), 441000);
  PutLines(At("oto.ini"), {"a.wav=,1000,0,0,0,0"});
  OpenOn("a.wav");
  std::vector<double> scales{e.ViewScale};
  while (e.ZoomOut()) scales.push_back(e.ViewScale);
  EXPECT_EQ(scales.back(), 8);
  EXPECT_FALSE(e.ZoomOut());
  // Zooming in starts from the outermost scale, 8, which is why the first value collected is 7.
  scales.clear();
  while (e.ZoomIn()) scales.push_back(e.ViewScale);
  EXPECT_EQ(scales, (std::vector<double>{7, 6, 5, 4, 3, 2, 1, 0.5, 0.25}));
  EXPECT_FALSE(e.ZoomIn());
  // (441000 + 6615) / 0.25 - 10000 twips in 60-twip steps.
  EXPECT_EQ(e.ScrollMax, 29674);
  // The offset lies at 44100 / 0.25 = 176400 twips and ViewLeft becomes 175800, so the marker
  // shows 600 twips, or ten scroll steps, from the left edge.
  e.ScrollToOffset();
  EXPECT_EQ(e.ScrollValue, 3224);  // (44100 + 4410) / 0.25 / 60 - 10
  EXPECT_NEAR(e.ViewLeft, 3224 * 60 - 4410 / 0.25, 1e-9);
}

// The table holds pairs of frequency and amplitude. 400 against an average of 200 gives 1.0, while
// 55 counts as no pitch, just like 0, and is drawn as 0.0.
TEST_F(OtoEditorTest, PitchCurveBreaksAtFramesWithoutPitch) {
  PutWav(At("a.wav"), 44100);
  FrqHeader h;
  h.freq_avg = 200;
  h.length = 3;
  ASSERT_TRUE(WriteFrqFile(h, {400, 1, 55, 1, 0, 1}, At("a.wav")));
  OpenOn("a.wav");
  EXPECT_EQ(e.PitchCurve, (std::vector<double>{1.0, 0.0, 0.0}));
}

// BeginDialog is not called here, so the list has no selected row for Open to work on.
TEST_F(OtoEditorTest, NoSelectedRowOpensNothing) {
  EXPECT_FALSE(e.Open(dir.path(), ""));
}

}  // namespace
}  // namespace nesk::test
