// The entry editor's picture: the entry's regions and lines, the ruler, and
// the spectrogram's cells.
#include "editor_test_util.h"
#include "canvas/DisplayList.h"
#include "songdata/OtoEntries.h"
#include "voicebank/OtoEditor.h"
#include "voicebank/OtoEditorDraw.h"

namespace nesk::test {
namespace {

class OtoEditorDrawTest : public ::testing::Test {
 protected:
  ScratchFolder dir;
  FakeManagerUi ui;
  VoiceSetManager m{ui};
  OtoEditorModel e{m};
  void SetUp() override {
    Put(dir / "a.wav", testing_wav::PcmWavBytes(std::vector<int16_t>(44100, 8192)));
    PutLines(dir / "oto.ini", {"a.wav=,100,50,-200,80,20"});
    LoadOtoIni(dir.path());
    m.BeginDialog(dir.path(), "", "", "", "", false);
    ASSERT_TRUE(e.Open(dir.path(), ""));
    e.Resize(6000, 3000, 255);
  }
};

TEST_F(OtoEditorDrawTest, RegionsLinesAndRuler) {
  const canvas::DisplayList list = DrawOtoEditor(e, nullptr);
  const std::string dump = canvas::DumpDisplayList(list);
  // Scale 2, scroll 0: the sample starts at 2205 twips; offset 4410 units on.
  EXPECT_EQ(dump.substr(0, dump.find('\n', dump.find("#FFC0FF"))),
            "fill 0 0 2205 3000 #C0C0C0\n"
            "fill 2205 0 2205 3000 #C0C0FF\n"
            "fill 4410 0 1102.5 3000 #FFC0FF");
  // A negative blank: the white part ends 200 ms after the offset.
  EXPECT_NE(dump.find("fill 5512.5 9 3307.5 2991 #FFFFFF"), std::string::npos);
  EXPECT_NE(dump.find("line 0 1372.5 6000 1372.5 #FF0000"), std::string::npos);  // zero line
  EXPECT_NE(dump.find("line 4851 600 4851 2400 #00FF00"), std::string::npos);    // overlap
  EXPECT_NE(dump.find("line 6174 750 6174 2250 #FF0000"), std::string::npos);    // pre-utterance
  EXPECT_NE(dump.find("text 2115 15 #000000 \"0.0\""), std::string::npos);
  EXPECT_NE(dump.find("#0080FF"), std::string::npos);  // the waveform
}

TEST_F(OtoEditorDrawTest, SpectrogramCellsOfTheVisibleFrames) {
  SpectrogramSettings s;
  s.speczoom = 128;
  s.speclevel = 0;
  const canvas::DisplayList list = DrawOtoEditor(e, &s);
  size_t cells = 0, white = 0;
  for (const auto& c : list.Commands()) {
    if (c.kind != canvas::DrawKind::FillBox || c.y2 != (3000 - 255) / 128.0) continue;
    ++cells;
    if (c.colour == 0xFFFFFF) ++white;
  }
  // Frames 0 .. round((6000 - 2205) / 0.5 / 256 + 1) = 31, 128 rows each;
  // a constant sample is white in bin 0 (2 x 8192) and bin 1.
  EXPECT_EQ(cells, 32u * 128);
  EXPECT_GE(white, 2u * 28);
  s.speczoom = 0;
  size_t none = 0;
  const canvas::DisplayList regions = DrawOtoEditor(e, &s);
  for (const auto& c : regions.Commands()) none += c.kind == canvas::DrawKind::FillBox ? 1 : 0;
  EXPECT_EQ(none, 6u);  // only the regions
}

}  // namespace
}  // namespace nesk::test
