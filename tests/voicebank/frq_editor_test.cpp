/*
 * Drives the frequency-table editor's model without a window. A Fixture writes a small table to
 * disk and loads it; the tests then set a selection or current row, call an editing command and
 * read the result back through Rows, KeyText and Changed. The writing tests also compare the bytes
 * on disk and load the table into a second model, so that memory and file are checked apart. The
 * last test counts the shapes the model returns for its graph.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tables_test_util.h"
#include "test_files.h"
#include "voicebank/FrqEditor.h"

namespace nesk {
namespace {

using testing_files::ReadBytes;
using testing_files::ScratchFolder;

// A ten-frame table: 100, 110, ... 190 Hz, frame 2 without pitch.
struct Fixture {
  // Must stay the first member: sample and table are built from it, and being destroyed last it
  // outlives the model.
  ScratchFolder dir;
  std::string sample = dir / "a.wav";
  std::string table = dir / "a_wav.frq";
  FrqEditorModel model;
  Fixture() {
    // Values go in pairs, frequency then amplitude. Frame 2 gets 55, the value the model shows as
    // having no pitch, and the amplitudes run from 0 to 900 in steps of 100, which the graph test
    // relies on.
    std::vector<double> v;
    for (int i = 0; i < 10; ++i) {
      v.push_back(i == 2 ? 55.0 : 100.0 + 10 * i);
      v.push_back(i * 100.0);
    }
    tables_test::WriteTable(sample, v, 150.0);
    model.Load(sample);
  }
};

TEST(FrqEditor, LoadsRowsAndKey) {
  Fixture f;
  EXPECT_EQ(f.model.Title(), "a.wav");
  ASSERT_EQ(f.model.Rows().size(), 10u);
  EXPECT_EQ(f.model.Rows()[0], "100.00000000");
  EXPECT_EQ(f.model.Rows()[2], "----");
  EXPECT_EQ(f.model.KeyText(), "150.00000000");
  EXPECT_FALSE(f.model.Changed());
  FrqEditorModel missing;
  EXPECT_FALSE(missing.Load(f.dir / "b.wav"));
}

TEST(FrqEditor, ArithmeticOnTheSelection) {
  struct Case {
    const char* what;
    double num, den;
    const char* row2;
  };
  // Frame 2 starts at 55, so doubling gives 110 and a third gives 18.33333333. The results below
  // 55 appear as numbers, so a low value alone does not make a row unvoiced.
  const Case cases[] = {{"x2", 2, 1, "110.00000000"}, {"/2", 1, 2, "27.50000000"},
                        {"x3", 3, 1, "165.00000000"}, {"/3", 1, 3, "18.33333333"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.model.SetSelection({2});
    f.model.Scale(c.num, c.den);
    EXPECT_EQ(f.model.Rows()[2], c.row2);
    EXPECT_EQ(f.model.frequencyText, c.row2);
    EXPECT_EQ(f.model.Rows()[1], "110.00000000");
    EXPECT_TRUE(f.model.Changed());
  }
  Fixture f;
  f.model.SetSelection({0, 1});
  f.model.frequencyText = "123";
  // Clearing stores 55 in the selected frames instead of removing them, so the table keeps its
  // length; the rows then show "----" and the text box is emptied.
  f.model.ClearPitch();
  EXPECT_EQ(f.model.Rows()[0], "----");
  EXPECT_EQ(f.model.Frequency(1), 55.0);
  EXPECT_EQ(f.model.frequencyText, "");
}

TEST(FrqEditor, AverageDrawsAStraightLine) {
  Fixture f;
  // The two selected rows are the fixed ends, 130 and 190, six frames apart, so each step is 10
  // and frame 6 becomes 160.
  f.model.SetSelection({3, 9});
  f.model.Average();
  for (int i = 4; i <= 8; ++i) EXPECT_DOUBLE_EQ(f.model.Frequency(i), 130.0 + 10 * (i - 3)) << i;
  EXPECT_TRUE(f.model.Changed());
  // The rows between are rewritten, even with values they already had.
  Fixture g;
  g.model.SetSelection({1, 3});  // 110 .. 130 across the unvoiced frame 2
  g.model.Average();
  EXPECT_EQ(g.model.Rows()[2], "120.00000000");
  // Two neighbours, a single row and no row at all have nothing between them, so Average must
  // leave the model unchanged.
  for (std::vector<int32_t> sel : {std::vector<int32_t>{4, 5}, std::vector<int32_t>{4}, std::vector<int32_t>{}}) {
    Fixture h;
    h.model.SetSelection(sel);
    h.model.Average();
    EXPECT_FALSE(h.model.Changed());
  }
}

TEST(FrqEditor, SetValueAndKeyBox) {
  Fixture f;
  f.model.SetCurrent(4);
  f.model.SetSelection({4, 5});
  f.model.frequencyText = "abc";
  // Text that is not a number is ignored and does not mark the table as changed.
  f.model.SetValue();
  EXPECT_FALSE(f.model.Changed());
  f.model.frequencyText = "440";
  f.model.SetValue();
  // The row keeps the text as typed, without the eight decimals of loaded rows, while the stored
  // frequency is the number 440.
  EXPECT_EQ(f.model.Rows()[4], "440");
  EXPECT_EQ(f.model.Frequency(4), 440.0);
  EXPECT_EQ(f.model.Rows()[5], "150.00000000");  // only the current row

  f.model.SetCurrent(2);
  f.model.ListClicked();
  EXPECT_EQ(f.model.frequencyText, "");

  Fixture k;
  // Only text that reads as a number replaces the key; the no-pitch mark and an empty box leave
  // the last key in place.
  k.model.KeyTextChanged("261.6");
  EXPECT_EQ(k.model.KeyText(), "261.60000000");
  EXPECT_TRUE(k.model.Changed());
  k.model.KeyTextChanged("----");
  EXPECT_EQ(k.model.KeyText(), "261.60000000");
  k.model.KeyTextChanged("");
  EXPECT_EQ(k.model.KeyText(), "261.60000000");

  // The mean of the selected rows that have a pitch.
  Fixture m;
  m.model.SetCurrent(1);
  m.model.SetSelection({1, 2, 3});
  // Rows 1 to 3 hold 110, 55 and 130. Leaving out the unvoiced 55 gives (110 + 130) / 2 = 120;
  // counting it would give about 98.3.
  m.model.KeyFromSelection();
  EXPECT_EQ(m.model.KeyText(), "120.00000000");
  Fixture none;
  none.model.SetCurrent(2);
  none.model.SetSelection({2});
  // With no pitched row there is no mean to take, so the key stays and nothing counts as changed.
  none.model.KeyFromSelection();
  EXPECT_EQ(none.model.KeyText(), "150.00000000");
  EXPECT_FALSE(none.model.Changed());
}

TEST(FrqEditor, WritesWithABackupAndRevertReadsTheFile) {
  Fixture f;
  const std::string before = ReadBytes(f.table);
  f.model.SetSelection({0});
  f.model.Scale(2, 1);
  f.model.KeyTextChanged("0");  // a key of 0 is not written
  const auto out = f.model.Write();
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.message, "a.wavの周波数表を更新しました。");
  EXPECT_FALSE(f.model.Changed());
  EXPECT_TRUE(f.model.Result());
  // The box goes back to the key still in the file, so the 0 typed above does not linger after the
  // write.
  EXPECT_EQ(f.model.KeyText(), "150.00000000");
  EXPECT_EQ(ReadBytes(f.dir / "a_wav.bak"), before);
  FrqEditorModel again;
  ASSERT_TRUE(again.Load(f.sample));
  EXPECT_EQ(again.Rows()[0], "200.00000000");
  EXPECT_EQ(again.Header().freq_avg, 150.0);

  f.model.KeyTextChanged("300");
  f.model.Write();
  ASSERT_TRUE(again.Load(f.sample));
  EXPECT_EQ(again.Header().freq_avg, 300.0);

  f.model.SetSelection({1});
  f.model.Scale(3, 1);
  // Row 1 was tripled to 330; Revert brings back the 110 that is on disk, not the state before the
  // last write.
  f.model.Revert();
  EXPECT_EQ(f.model.Rows()[1], "110.00000000");
  EXPECT_FALSE(f.model.Changed());
  EXPECT_TRUE(f.model.Result());  // still True after a write
}

TEST(FrqEditor, AFailedWriteKeepsTheTable) {
  Fixture f;
  const std::string before = ReadBytes(f.table);
  // The backup cannot be made: a folder stands where it would go.
  std::filesystem::create_directory(f.dir / "a_wav.bak");
  f.model.SetSelection({0});
  f.model.Scale(2, 1);
  // The backup comes before the table is touched, so when it cannot be made the table keeps its
  // bytes and the edits stay pending.
  const auto out = f.model.Write();
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.message, "a.wavの周波数表を更新出来ませんでした。");
  EXPECT_TRUE(f.model.Changed());
  // Result is true here as well, so it does not tell whether the write worked; out.ok does.
  EXPECT_TRUE(f.model.Result());
  EXPECT_EQ(ReadBytes(f.table), before);
  EXPECT_TRUE(f.model.CloseNeedsQuestion());
}

TEST(FrqEditor, GraphAndScrollRange) {
  Fixture f;
  EXPECT_TRUE(f.model.DrawFreqGraph(4800, 4305, 0).empty());
  f.model.SetSelection({1});
  const auto items = f.model.DrawFreqGraph(7665, 4305, 0);
  using K = FrqGraphItem::Kind;
  // Shapes are told apart by kind and colour. Red lines starting at x 4680 are left out of
  // redJoins so that only joins between frames are counted.
  int cyan = 0, boxes = 0, bars = 0, texts = 0, redJoins = 0;
  for (const auto& it : items) {
    if (it.kind == K::Line && it.rgb == 0x00FFFF) ++cyan;
    if (it.kind == K::Box) ++boxes;
    if (it.kind == K::Fill && it.rgb == 0x00FF00) ++bars;
    if (it.kind == K::Text) ++texts;
    if (it.kind == K::Line && it.rgb == 0xFF0000 && it.x1 != 4680) ++redJoins;
  }
  EXPECT_EQ(cyan, 51);
  EXPECT_EQ(texts, 4);       // C2 .. C5
  // Ten frames less the unvoiced frame 2.
  EXPECT_EQ(boxes, 9);       // every frame with a pitch
  // Amplitudes 300 to 900 in steps of 100 make seven bars; frames 0 to 2, at 0, 100 and 200, get
  // none.
  EXPECT_EQ(bars, 7);        // amplitudes of 300 and more
  EXPECT_EQ(redJoins, 1);    // the join from the selected frame 1 (frame 2 has no pitch)
  EXPECT_EQ(items.back().rgb, FrqGraphItem::kButtonFace);

  EXPECT_EQ(f.model.ScrollRangeFor(7665).max, 0);  // 45 frames fit
  const FrqScrollRange r = f.model.ScrollRangeFor(5400);  // 8 visible
  EXPECT_EQ(r.max, 1);
  EXPECT_EQ(r.largeStep, 8);
}

}  // namespace
}  // namespace nesk
