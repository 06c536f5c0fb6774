/*
 * Holds one sample's frequency table for editing: it loads the table, changes frames, writes it
 * back and turns it into a list of drawing items for the graph. values_ keeps two numbers per
 * frame with the frequency first, while rows_ and selected_ keep one entry per frame, so the three
 * must stay in step. Edits pass through Touch, which sets the modified mark and raises the redraw
 * counter. A successful Load comes first, since Revert and Write use the path it stores.
 */
#include "voicebank/FrqEditor.h"

#include <cmath>

#include "platform/numfmt.h"
#include "platform/paths.h"
#include "services/NoteNames.h"

namespace nesk {
namespace {

// A frame without pitch is stored as exactly this frequency and shown as "----".
constexpr double kNoPitch = 55.0;
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kCyan = 0x00FFFF, kWhite = 0xFFFFFF;

std::string EightDecimals(double x) { return FormatFixed(x, 8, 8); }

int32_t Twips(double x) { return static_cast<int32_t>(RoundHalfEven(x)); }

}  // namespace

std::string FormatFreq(double frequency) {
  return frequency == kNoPitch ? std::string("----") : EightDecimals(frequency);
}

// Reads into local variables first, so a failed read leaves the table on display as it was.
// Success also drops the selection, the current row and the entry text.
bool FrqEditorModel::ReadAndShow(const std::string& samplePath) {
  FrqHeader header;
  std::vector<double> values;
  if (!ReadFrqFile(header, values, samplePath)) return false;
  header_ = header;
  values_ = std::move(values);
  rows_.clear();
  for (int32_t i = 0; i < header_.length; ++i) rows_.push_back(FormatFreq(Frequency(i)));
  selected_.assign(rows_.size(), false);
  current_ = -1;
  frequencyText.clear();
  key_ = header_.freq_avg;
  return true;
}

bool FrqEditorModel::Load(const std::string& samplePath) {
  if (!ReadAndShow(samplePath)) return false;
  path_ = samplePath;
  keyText_ = EightDecimals(key_);
  changed_ = false;
  result_ = false;
  ++redraws_;
  return true;
}

std::string FrqEditorModel::Title() const { return FileNamePart(path_); }

void FrqEditorModel::SetSelection(const std::vector<int32_t>& rows) {
  selected_.assign(rows_.size(), false);
  for (int32_t r : rows) {
    if (r >= 0 && r < static_cast<int32_t>(rows_.size())) selected_[r] = true;
  }
}

bool FrqEditorModel::Selected(int32_t row) const {
  return row >= 0 && row < static_cast<int32_t>(selected_.size()) && selected_[row];
}

// Keeps the stored frequency and its list text together; the amplitude in the odd slot stays.
void FrqEditorModel::SetRow(int32_t row, double frequency) {
  values_[2 * row] = frequency;
  rows_[row] = FormatFreq(frequency);
}

void FrqEditorModel::Touch() {
  changed_ = true;
  ++redraws_;
}

void FrqEditorModel::Scale(double num, double den) {
  for (int32_t i = 0; i < Frames(); ++i) {
    if (!selected_[i]) continue;
    SetRow(i, Frequency(i) * num / den);
    // The entry text ends up showing the last selected frame's new value.
    frequencyText = rows_[i];
  }
  Touch();
}

void FrqEditorModel::ClearPitch() {
  for (int32_t i = 0; i < Frames(); ++i) {
    if (selected_[i]) SetRow(i, kNoPitch);
  }
  frequencyText.clear();
  Touch();
}

// Draws a straight line between the first and last selected frames. Both ends keep their values,
// and the frames between them are overwritten whether selected or not. With 200 at frame 10 and
// 240 at frame 14, frames 11 to 13 become 210, 220 and 230. Fewer than one frame in between
// changes nothing.
void FrqEditorModel::Average() {
  int32_t a = -1, b = -1;
  for (int32_t i = 0; i < Frames(); ++i) {
    if (!selected_[i]) continue;
    if (a < 0) a = i;
    b = i;
  }
  if (a >= 0 && b >= a + 2) {
    const double va = Frequency(a), vb = Frequency(b);
    for (int32_t i = a + 1; i < b; ++i) SetRow(i, va + (i - a) * (vb - va) / (b - a));
    Touch();
  }
}

// Works on the current row, not on the selection, and keeps the text as typed in the list. Text
// that is not a number changes nothing.
void FrqEditorModel::SetValue() {
  double value = 0;
  if (current_ < 0 || current_ >= Frames() || !ParseDecimal(frequencyText, value)) return;
  values_[2 * current_] = value;
  rows_[current_] = frequencyText;
  Touch();
}

void FrqEditorModel::ListClicked() {
  if (current_ >= 0 && current_ < Frames()) {
    frequencyText = rows_[current_] == "----" ? std::string() : rows_[current_];
  }
  ++redraws_;
}

void FrqEditorModel::Revert() {
  if (!ReadAndShow(path_)) return;
  KeyTextChanged(FormatFreq(key_));
  // Cleared after KeyTextChanged, which can set the mark: the eight-decimal text may parse to a
  // value slightly different from key_.
  changed_ = false;
  ++redraws_;
}

// Sets the key to the mean of the selected frames that have a pitch: 200, 220 and "----" give 210.
// With no such frame the key stays.
void FrqEditorModel::KeyFromSelection() {
  if (current_ < 0) return;
  double sum = 0;
  int32_t count = 0;
  for (int32_t i = 0; i < Frames(); ++i) {
    if (selected_[i] && rows_[i] != "----") {
      sum += Frequency(i);
      ++count;
    }
  }
  if (count == 0) return;
  key_ = sum / count;
  KeyTextChanged(FormatFreq(key_));
}

// Unreadable text is replaced by the present key. A number equal to the key keeps its typed form;
// a different one becomes the key and is rewritten with eight decimals.
void FrqEditorModel::KeyTextChanged(const std::string& text) {
  double value = 0;
  if (!ParseDecimal(text, value)) {
    keyText_ = EightDecimals(key_);
    return;
  }
  keyText_ = text;
  if (value != key_) {
    key_ = value;
    keyText_ = EightDecimals(key_);
    Touch();
  }
}

FrqEditorModel::WriteOutcome FrqEditorModel::Write() {
  result_ = true;
  if (keyText_ != FormatFreq(header_.freq_avg)) {
    const double value = Val(keyText_);
    // Zero, which is also what text without a number yields, is not taken as an average: the
    // header's value stays and goes back into the key text.
    if (value != 0) {
      header_.freq_avg = value;
      key_ = value;
    } else {
      KeyTextChanged(FormatFreq(header_.freq_avg));
    }
  }
  WriteOutcome out;
  out.ok = WriteFrqFile(header_, values_, path_);
  if (out.ok) {
    out.message = Title() + "の周波数表を更新しました。";
    changed_ = false;
    ++redraws_;
  } else {
    out.message = Title() + "の周波数表を更新出来ませんでした。";
  }
  return out;
}

// The items are in painting order, later ones covering earlier ones. v is the first visible frame
// and each frame is 60 wide, so frame v + 10 has its box from 5445 to 5475. Vertically a semitone
// is 75, with note number 6 at 4005.
std::vector<FrqGraphItem> FrqEditorModel::DrawFreqGraph(int32_t W, int32_t H, int32_t v) const {
  std::vector<FrqGraphItem> g;
  if (W <= kFrqGraphLeft) return g;
  using K = FrqGraphItem::Kind;
  auto add = [&](K kind, double x1, double y1, double x2, double y2, uint32_t rgb, std::string text = {}) {
    g.push_back({kind, Twips(x1), Twips(y1), Twips(x2), Twips(y2), rgb, std::move(text)});
  };
  add(K::Fill, 4680, 120, W - 120, H - 180, kWhite);
  for (double t = 0; t <= 5.0; t += 0.1) {
    // The lines move left with the scroll position, and those left of the graph are dropped. At v
    // = 20 the line for 0.1 falls at about -166 and is skipped, the one for 0.2 at about 867.
    const double x = t * 10335.9375 - 60.0 * v;
    if (x >= 0) add(K::Line, kFrqGraphLeft + x, 120, kFrqGraphLeft + x, 120 + 4005, kCyan);
  }
  for (int32_t i = 0; i <= 51; ++i) {
    const double y = 4005 - 75 * i;
    // Row i stands for note number i + 6, so the darker, named rows 6, 18, 30 and 42 are notes 12,
    // 24, 36 and 48.
    if ((i - 6) % 12 == 0) {
      add(K::Line, kFrqGraphLeft, y, W - 120, y, 0xC0C0C0);
      add(K::Text, kFrqNoteNamesLeft, y - 95, kFrqNoteNamesLeft, y - 95, 0x808080, NoteNumToName(i + 6));
    } else {
      add(K::Line, kFrqGraphLeft, y, W - 120, y, 0xE0E0E0);
    }
  }
  if (key_ > 0 && std::isfinite(key_)) {
    const double y = 4005 - 75 * (FreqToNoteReal(key_) - 6);
    add(K::Line, 4680, y, W - 120, y, kRed);
  }
  // Frames without a usable pitch are rejected before the conversion to a note, which needs a
  // positive frequency.
  auto noteOf = [&](int32_t i, double& n) {
    const double f = Frequency(i);
    if (f == kNoPitch || !(f > 0) || !std::isfinite(f)) return false;
    n = FreqToNoteReal(f) - 6;
    return std::isfinite(n);
  };
  for (int32_t i = 0; i < Frames(); ++i) {
    const int32_t p = i - v;
    if (p < 0) continue;
    if (kFrqGraphLeft + 60.0 * p > W) break;  // the rest lies past the graph's edge
    const uint32_t colour = Selected(i) ? kRed : kBlue;
    const double amp = Amplitude(i);
    // The bar rises by a twentieth of the amplitude, so 2000 gives a height of 100; below 300 no
    // bar is drawn.
    if (amp >= 300 && std::isfinite(amp)) add(K::Fill, 4845 + 60 * p, 4020 - amp / 20, 4875 + 60 * p, 4020, kGreen);
    double n = 0, prev = 0;
    if (!noteOf(i, n)) continue;
    add(K::Box, 4845 + 60 * p, 3990 - 75 * n, 4875 + 60 * p, 4020 - 75 * n, colour);
    // Joined to the frame before only when both have a pitch, so an unpitched stretch breaks the
    // curve.
    if (i >= 1 && noteOf(i - 1, prev)) {
      add(K::Line, kFrqGraphLeft + 60 * p, 4005 - 75 * prev, 4860 + 60 * p, 4005 - 75 * n, Selected(i - 1) ? kRed : colour);
    }
  }
  // Painted last, these strips cover whatever ran over the top and right edges of the graph.
  add(K::Fill, kFrqGraphLeft, 0, W, 120, FrqGraphItem::kButtonFace);
  add(K::Fill, W - 120, 120, W, H - 180, FrqGraphItem::kButtonFace);
  return g;
}

// When all frames fit, the default range is returned and setLargeStep is not set here. A width of
// 10920 shows 100 frames, so 301 frames give a maximum of 200 and a large step of 100.
FrqScrollRange FrqEditorModel::ScrollRangeFor(int32_t width) const {
  FrqScrollRange range;
  const double visible = (width - 4920) / 60.0;
  const int64_t r = RoundHalfEven(Frames() - 1 - visible);
  if (r <= 0) return range;
  range.max = static_cast<int32_t>(r);
  range.largeStep = static_cast<int32_t>(RoundHalfEven(visible));
  range.setLargeStep = true;
  return range;
}

}  // namespace nesk
