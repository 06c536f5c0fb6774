// The pitch-bend point editor's model: the sample and the note's points read
// in, the time axis and zoom, the point drag with its tools, sweep selection,
// shapes, vibrato, clipboard keys, and the display lists the view draws.

#include "notedialogs/PitchEditor.h"

#include <algorithm>
#include <cmath>

#include "platform/numfmt.h"
#include "platform/paths.h"
#include "songdata/FreqTableFile.h"
#include "songdata/InputBounds.h"
#include "songdata/NoteData.h"
#include "songdata/SampleRead.h"

namespace nesk {

namespace {

constexpr double kPi = 3.14159265358979;

// Clamping after rounding makes huge values stop at the 32-bit limits instead of overflowing in
// the conversion.
int32_t Nearest32(double x) { return ClampTo<int32_t>(RoundHalfEven(x)); }

// The points the editor may hold: LastPoint within the capacity.
int32_t BoundLast(int64_t last) {
  // Takes a 64-bit value so that the test comes before the narrowing. The result is an index, not
  // a count, so the list has at least one point and at most kMaxPitchPoints.
  if (last < 0) return 0;
  if (last > kMaxPitchPoints - 1) return kMaxPitchPoints - 1;
  return static_cast<int32_t>(last);
}

// A point's value within what a pitch list keeps (items -2048..2047, a
// tenth of that in the editor); NaN gives 0.
float PointValue(double v) {
  // NaN needs its own test, since its comparisons are false and clamp would let it through.
  if (std::isnan(v)) return 0;
  return static_cast<float>(std::clamp(v, -204.8, 204.7));
}

}  // namespace

std::string PitchEditorModel::Caption() const {
  size_t at = otoFileName.find_last_of('\\');
  return "ピッチエディタ " + (at == std::string::npos ? otoFileName : otoFileName.substr(at + 1));
}

void PitchEditorModel::Setup(const PitchEditorInput& in) {
  *this = PitchEditorModel();
  // Kept so that ResultText can hand the list back unchanged when there are no points.
  InputPitches = in.Pitches;
  otoFileName = in.otoFileName;
  // A tempo of 0 (or beyond the range) would make the point step endless.
  const float tempo = BoundTempo(in.pTempo);
  EditTempo = tempo;

  WaveInfo info;
  int32_t read = 0;
  // A sample that cannot be read is no error here: the fallback below gives a usable rate and one
  // frame, so the axis can still be worked out and the points edited.
  try {
    read = ReadWaveFile(info, WaveData, in.otoFileName);
  } catch (const SampleReadError&) {
    read = 0;
  }
  if (read > 0 && info.sampleRate > 0 && info.blockAlign > 0) {
    SampleRate = info.sampleRate;
    Channels = info.channels > 0 ? info.channels : int16_t(1);
    // dataSize is in bytes and blockAlign is the bytes of one frame over all channels, so 88200
    // bytes at 4 a frame are 22050 frames.
    SampleFrames = info.dataSize / info.blockAlign;
  } else {
    SampleRate = 44100;
    Channels = 1;
    SampleFrames = 1;
  }

  FrqHeader header;
  std::vector<double> table;
  int32_t frames = 0;
  ReadFrqFile(header, table, in.otoFileName);
  // Without a usable table, last becomes -1, and the old form then falls back to the length of the
  // sample.
  frames = header.length > 0 ? header.length : 0;
  int64_t last = int64_t(frames) - 1;

  // The tail is in milliseconds: 500 at 44100 Hz takes 22050 frames off the end. AxisX copes with
  // too few frames being left.
  if (in.pTail > 0)
    SampleFrames = Nearest32(SampleFrames - std::floor(in.pTail / 1000.0 * SampleRate));

  std::vector<std::string> items = SplitText(in.Pitches, " ");
  const std::string& first = items[0];
  // A new list carries a letter in its first item, as in "12Q120 5 3"; "12 5 3" is old. An empty
  // list counts as new.
  OldForm = !in.Pitches.empty() && first.find('Q') == std::string::npos &&
            first.find('P') == std::string::npos;
  ShowOldDataBox = OldForm;
  if (OldForm) {
    SamplesPerPoint = 256;
  } else {
    // A point every 96th of a beat; the old form has one every 256 frames.
    SamplesPerPoint = static_cast<float>(std::floor(60.0 / 96.0 / tempo * SampleRate + 0.5));
    // At 44100 Hz and tempo 120 the formula gives 229.69, so 230 samples a point. The negated test
    // also catches NaN.
    if (!(SamplesPerPoint >= 1)) SamplesPerPoint = 1;  // a tempo too fast for one sample a point
  }

  // 256 frames of the sample are drawn 300 twips wide.
  TwipsPerSecond = SampleRate * 300.f / 256.f;
  // At 44100 Hz one second is about 51680 twips, so 100 ms become about 5168. Positions are kept
  // in these unzoomed twips; zoom and scroll come in when drawing.
  auto twips = [this](double ms) { return static_cast<float>(ms / 1000.0 * TwipsPerSecond); };
  OffsetTwips = twips(in.pOffset);
  ConsonantTwips = twips(in.pFixed);
  PreTwips = twips(in.Offset2);
  LengthTwips = twips(in.pLength);
  OvrTwips = twips(in.ovr);
  StpTwips = twips(in.stp);
  // Rounds the total to the nearest 50 ms and adds one more step of room: 480 ms gives floor(9.6 +
  // 1.5) = 11 steps, or 550 ms.
  SpanTwips = std::floor((double(in.pLength) + in.Offset2 + in.ovr) / 50.0 + 1.5) * 50.0 / 1000.0 * TwipsPerSecond;

  // The cached sound replaces just the wave that is drawn. Its header goes into a separate
  // variable because the scale and frame count must stay those of the source sample. The wave then
  // starts at the offset instead of at 0.
  if (!in.cacheName.empty() && FileExists(in.cacheName)) {
    WaveInfo cacheInfo;
    try {
      ReadWaveFile(cacheInfo, WaveData, in.cacheName);
    } catch (const SampleReadError&) {
    }
    WaveOrigin = OffsetTwips;
  }

  // Twips are turned back into frames and divided by the point step. For 500 ms at 44100 Hz and
  // 230 samples a point: 22050 / 230 + 1 = 96.87, so the last index is 97.
  if (!OldForm) {
    last = RoundHalfEven((double(LengthTwips) + PreTwips + OvrTwips + StpTwips) / 300.0 * 256.0 / SamplesPerPoint + 1);
  } else if (last < 1) {
    last = RoundHalfEven(SampleFrames / 256.0 + 1);
  }
  LastPoint = BoundLast(last);
  PointValues.assign(static_cast<size_t>(LastPoint) + 1, 0.f);
  if (!in.Pitches.empty()) {
    // Items beyond the last point are dropped, and points without an item stay 0.
    for (size_t i = 0; i < items.size() && i < PointValues.size(); ++i) {
      double v = Val(items[i]);
      // List items are ten times the editor's value, so "35" becomes 3.5; the clamp comes first,
      // in list units.
      v = std::clamp(v, -2048.0, 2047.0);
      PointValues[i] = static_cast<float>(v) / 10.f;
    }
  }
  SelFirst = SelLast = 0;
  // Must come last: it works out the zero line, the scroll range and the size of the point list
  // from the values set above.
  Resize(ClientWidth, ClientHeight);
}

std::string PitchEditorModel::ResultText(bool compPitchDatas) const {
  if (PointValues.empty()) return InputPitches;
  // The editor holds tenths of a list item: compact lists write whole items,
  // the others keep two decimals.
  auto format = [compPitchDatas](float v) {
    // 3.5 becomes "35". Adding 0.5 before floor sends halves upwards, for negative values too.
    if (compPitchDatas) return std::to_string(static_cast<long long>(std::floor(double(v) * 10 + 0.5)));
    // 3.125 gives 3125 / 100 and is written as 31.25; further decimals are cut downwards.
    return FloatText(static_cast<float>(std::floor(double(v) * 1000) / 100));
  };
  // Zeros at the end are not written, since Setup fills missing items with 0. A list of nothing
  // but zeros becomes an empty text.
  int32_t lastNonZero = -1;
  for (int32_t i = static_cast<int32_t>(PointValues.size()) - 1; i >= 0; --i) {
    if (PointValues[i] != 0) {
      lastNonZero = i;
      break;
    }
  }
  if (lastNonZero < 0) return "";
  std::string text = format(PointValues[0]);
  // The tempo follows the first item alone, and its letter is what Setup uses to tell the new form
  // from the old.
  if (!OldForm) text += "Q" + FloatText(EditTempo);
  for (int32_t i = 1; i <= lastNonZero; ++i) text += " " + format(PointValues[i]);
  return text;
}

// ---- view ----

void PitchEditorModel::Resize(float width, float height) {
  ClientWidth = width;
  ClientHeight = height;
  // Centres the zero line and moves it up 240 twips for each scroll step: a height of 4255 gives
  // 2000, and a scroll value of 1 gives 1760.
  ZeroY = (ClientHeight - 255) / 2 - VScrollValue * 240.f;
  Rezoom();
}

void PitchEditorModel::Rezoom() {
  // The drawn width shrinks as ZoomDivisor grows. If it fits the window there is nothing to
  // scroll.
  double w = (double(OffsetTwips) + SpanTwips + StpTwips) / ZoomDivisor;
  if (ClientWidth >= w) {
    HScrollMax = 0;
  } else {
    HScrollMax = Nearest32((w - ClientWidth) / 300);
    HScrollLarge = std::max(1, Nearest32(ClientWidth / 600));
  }
  // The range may have become smaller, so the old position is pulled inside it before ScrollX is
  // taken from it. One scroll unit is 300 twips.
  HScrollValue = std::clamp(HScrollValue, 0, HScrollMax);
  ScrollX = HScrollValue * 300.f;
  EnsurePoints();
}

void PitchEditorModel::SetHScroll(int value) {
  // Clamped to the range Rezoom last set, so a call is safe to make with a position from before a
  // zoom.
  HScrollValue = std::clamp(value, 0, HScrollMax);
  ScrollX = HScrollValue * 300.f;
}

void PitchEditorModel::SetVScroll(int value) {
  VScrollValue = std::clamp(value, -12, 12);
  ZeroY = (ClientHeight - 255) / 2 - VScrollValue * 240.f;
}

void PitchEditorModel::ZoomIn() {
  // The divisor stays at 1 or above, as positions are divided by it. Rezoom must follow, because
  // the scroll range depends on it.
  if (ZoomDivisor > 1) --ZoomDivisor;
  Rezoom();
}
void PitchEditorModel::ZoomOut() {
  if (ZoomDivisor < 12) ++ZoomDivisor;
  Rezoom();
}
void PitchEditorModel::VZoomIn() {
  if (VZoom < 150) VZoom += 15;
  Rezoom();
}
void PitchEditorModel::VZoomOut() {
  // Moving in steps of 15 down to 15 keeps VZoom above 0, which Move and FreehandStep need since
  // they divide by it.
  if (VZoom > 15) VZoom -= 15;
  Rezoom();
}

void PitchEditorModel::EnsurePoints() {
  LastPoint = BoundLast(LastPoint);
  // The list grows but is not cut here, so values past a smaller LastPoint survive and come back
  // if it rises again.
  if (PointValues.size() < static_cast<size_t>(LastPoint) + 1) PointValues.resize(static_cast<size_t>(LastPoint) + 1, 0.f);
}

// Gives the place of a point in twips before zoom and scroll. In the new form it counts from the
// offset: point 96 at 230 samples lies 25875 twips after it.
double PitchEditorModel::AxisX(int32_t i) const {
  double x = 300.0 * i * SamplesPerPoint / 256.0;
  if (OldForm) {
    // The old form counts from the start of the sample. Points up to offset plus consonant keep
    // their place; later ones are spread out to fill the span.
    double t = double(OffsetTwips) + ConsonantTwips;
    double denom = SampleFrames * 300.0 / 256.0 - OffsetTwips - ConsonantTwips;
    // No frames after offset and consonant: no stretch.
    double ratio = denom > 0 ? (SpanTwips - ConsonantTwips) / denom : 1.0;
    // Points are stretched but not squeezed. The negated test also turns NaN into 1.
    if (!(ratio >= 1)) ratio = 1;
    if (x > t) x = t + (300.0 * i - t) * ratio;
  } else {
    x += OffsetTwips;
  }
  return x;
}

float PitchEditorModel::MarkerLeft(int32_t i) const {
  // This is the left edge of the marker, so the point itself lies PointOffset further right;
  // DrawPoints adds that back for its lines.
  return static_cast<float>(std::floor(AxisX(i) / ZoomDivisor - ScrollX - PointOffset() + 0.5));
}

float PitchEditorModel::MarkerTop(int32_t i) const {
  float v = i >= 0 && static_cast<size_t>(i) < PointValues.size() ? PointValues[i] : 0.f;
  // Values grow upwards while y grows downwards, hence the minus: with ZeroY at 2000 and VZoom at
  // 60, a value of 2 lies at 1880 before the offset.
  return std::floor(ZeroY - VZoom * v - PointOffset() + 0.5f);
}

bool PitchEditorModel::MarkerInView(int32_t i) const {
  float x = MarkerLeft(i);
  return x + PointSize() > 0 && x < ClientWidth;
}

// ---- gestures ----

int32_t PitchEditorModel::HitMarker(float x, float y) const {
  if (!ShowMarkers()) return -1;
  // Goes from the last point to the first because DrawPoints paints in rising order, so the marker
  // lying on top is the one hit.
  for (int32_t i = LastPoint; i >= 0; --i) {
    if (!MarkerInView(i)) continue;
    float l = MarkerLeft(i), t = MarkerTop(i);
    if (x >= l && x < l + PointSize() && y >= t && y < t + PointSize()) return i;
  }
  return -1;
}

void PitchEditorModel::Press(float x, float y) {
  // A press during a running gesture first rolls that one back, so the snapshot below holds
  // settled values.
  if (InGesture()) Abort();
  before_ = PointValues;
  beforeFirst_ = SelFirst;
  beforeLast_ = SelLast;
  beforeInsert_ = InsertAt;
  int32_t hit = HitMarker(x, y);
  if (hit >= 0) {
    DragPoint = hit;
    // Remembers where inside the marker it was gripped, so that the first Move does not make the
    // point jump.
    grabY_ = y - MarkerTop(hit);
    dragging_ = true;
    return;
  }
  // A press beside the markers starts a sweep, with both lines on the same spot until Move pulls
  // the second one away.
  Line1X = Line2X = x;
  Line1Visible = Line2Visible = true;
  Line1Red = true;
  if (Tool == PitchTool::Freehand) FreehandStep(x, y);
  RecomputeSelection();
  sweeping_ = true;
}

void PitchEditorModel::Move(float x, float y) {
  if (dragging_) {
    int32_t i = DragPoint;
    EnsurePoints();
    if (static_cast<size_t>(i) >= PointValues.size()) return;
    float newTop = y - grabY_;
    // The old value has to be read before the write below, as the Shift tool needs the difference.
    float old = PointValues[i];
    // MarkerTop solved for the value: a marker centre at 1880 with ZeroY 2000 and VZoom 60 gives
    // 2. PointValue keeps it within the list's range.
    float value = PointValue((ZeroY - PointOffset() - newTop) / VZoom);
    bool inSel = Selected(i);
    PointValues[i] = value;
    // Outside the selection, or with one point selected, the tools have nothing to bend and just
    // the dragged point moves.
    if (!inSel || SelFirst == SelLast) return;
    // A shape tool bends the selection on both sides of the dragged point.
    auto reshapeBothSides = [&](Shape shape) {
      // The dragged point is the start of both curves and the ends of the selection stay fixed. If
      // it is an end itself, ApplyShape returns for that side.
      ApplyShape(shape, i, SelFirst);
      ApplyShape(shape, i, SelLast);
    };
    switch (Tool) {
      case PitchTool::Shift:
        // The other selected points follow by the same amount: dragging from 2 to 3 adds 1 to
        // each, within the value limits.
        for (int32_t k = SelFirst; k <= SelLast && static_cast<size_t>(k) < PointValues.size(); ++k)
          if (k != i) PointValues[k] = PointValue(double(PointValues[k]) + value - old);
        break;
      case PitchTool::Straight: reshapeBothSides(Shape::Straight); break;
      case PitchTool::SineSoft: reshapeBothSides(Shape::SineSoft); break;
      case PitchTool::Smooth: reshapeBothSides(Shape::Smooth); break;
      case PitchTool::SineSharp: reshapeBothSides(Shape::SineSharp); break;
      case PitchTool::Point:
      case PitchTool::Freehand:
        break;
    }
    return;
  }
  if (sweeping_) {
    Line2X = x;
    if (Tool == PitchTool::Freehand) FreehandStep(x, y);
    RecomputeSelection();
  }
}

void PitchEditorModel::Release() {
  if (dragging_) {
    dragging_ = false;
    DragPoint = -1;
  }
  if (sweeping_) {
    sweeping_ = false;
    Line2Visible = false;
    Line1Red = false;
    // After a sweep that caught no point, the first line stays as the mark where Paste will
    // insert.
    Line1Visible = SelFirst < 0 && InsertAt != 0;
  }
  before_.clear();
}

// Puts points, selection and insert place back as they were at Press.
void PitchEditorModel::Abort() {
  if (!InGesture()) return;
  PointValues = before_;
  SelFirst = beforeFirst_;
  SelLast = beforeLast_;
  InsertAt = beforeInsert_;
  dragging_ = sweeping_ = false;
  DragPoint = -1;
  Line1Visible = Line2Visible = false;
  before_.clear();
}

void PitchEditorModel::RecomputeSelection() {
  SelFirst = SelLast = -1;
  InsertAt = 0;
  float l = std::min(Line1X, Line2X), r = std::max(Line1X, Line2X);
  bool insertSet = false;
  for (int32_t i = 0; i <= LastPoint; ++i) {
    // With markers shown, points outside the window cannot be selected; with markers hidden, they
    // are tested as well.
    if (ShowMarkers() && !MarkerInView(i)) continue;
    float m = MarkerLeft(i);
    // The insert place is the first point to the right of where the press was, whichever way the
    // sweep went. It stays 0 if there is none.
    if (!insertSet && m > Line1X) {
      InsertAt = i;
      insertSet = true;
    }
    // A marker counts from its left edge to 75 twips right of it: one at 1000 is still caught by a
    // sweep that begins at 1075.
    if (m + 75 >= l && m <= r) {
      if (SelFirst < 0) SelFirst = i;
      SelLast = i;
    }
  }
}

void PitchEditorModel::FreehandStep(float x, float y) {
  if (!ShowMarkers()) return;
  for (int32_t i = 0; i <= LastPoint && static_cast<size_t>(i) < PointValues.size(); ++i) {
    if (!MarkerInView(i)) continue;
    float m = MarkerLeft(i);
    // Sets the points under the cursor to its height, so a stroke is built up by repeated calls
    // from Press and Move.
    if (m <= x && x <= m + 75) PointValues[i] = PointValue((ZeroY - y) / VZoom);
  }
}

// ---- shapes and commands ----

void PitchEditorModel::ApplyShape(Shape shape, int32_t p, int32_t q) {
  if (p == q) return;
  int32_t n = static_cast<int32_t>(PointValues.size());
  // Also covers the -1 that stands for no selection, so the commands can pass the ends on without
  // testing them.
  if (p < 0 || q < 0 || p >= n || q >= n) return;
  double e = PointValues[p], d = PointValues[q];
  // Progress is measured along the axis and not by index, so a straight line also looks straight
  // where the old form is stretched. p may lie right of q; t still runs from 0 at p to 1 at q.
  double xp = AxisX(p), xq = AxisX(q);
  if (xq == xp) return;
  for (int32_t i = std::min(p, q); i <= std::max(p, q); ++i) {
    if (i == p || i == q) continue;  // the ends keep their values
    double t = (AxisX(i) - xp) / (xq - xp);
    double f = 0;
    // Halfway from 0 to 10, Straight and Smooth give 5, SineSharp 7.07 and SineSoft 2.93. Smooth
    // is flat at both ends, SineSharp is steep at p, and SineSoft is steep at q, so the last two
    // depend on the order of the ends.
    switch (shape) {
      case Shape::Straight: f = t; break;
      case Shape::Smooth: f = 0.5 - 0.5 * std::cos(kPi * t); break;
      case Shape::SineSharp: f = std::sin(kPi * t / 2); break;
      case Shape::SineSoft: f = 1 - std::cos(kPi * t / 2); break;
    }
    PointValues[i] = static_cast<float>(e + f * (d - e));
  }
}

void PitchEditorModel::StraightLineCommand() { ApplyShape(Shape::Straight, SelFirst, SelLast); }
void PitchEditorModel::SmoothCurveCommand() { ApplyShape(Shape::Smooth, SelFirst, SelLast); }

void PitchEditorModel::SetZeroCommand() {
  // Equal ends mean no selection or a single point, and neither is changed.
  if (SelFirst == SelLast) return;
  for (int32_t i = std::min(SelFirst, SelLast); i <= std::max(SelFirst, SelLast); ++i)
    if (i >= 0 && static_cast<size_t>(i) < PointValues.size()) PointValues[i] = 0;
}

void PitchEditorModel::ResetCommand() { std::fill(PointValues.begin(), PointValues.end(), 0.f); }

void PitchEditorModel::VibratoMore() {
  // The count may leave its range here; ApplyVibrato wraps it once it knows the selection.
  ++VibratoHalfWaves;
  ApplyVibrato();
}
void PitchEditorModel::VibratoLess() {
  --VibratoHalfWaves;
  ApplyVibrato();
}
void PitchEditorModel::SetVibratoDepth(int depth) {
  VibratoDepth = depth;
  ApplyVibrato();
}

void PitchEditorModel::ApplyVibrato() {
  if (SelFirst == SelLast) return;
  if (SelLast < SelFirst) std::swap(SelFirst, SelLast);
  int32_t n = SelLast - SelFirst;
  // The count runs round from 0 to n: with ten steps between the ends, one more than 10 gives 0
  // and one less than 0 gives 10.
  if (VibratoHalfWaves > n) VibratoHalfWaves = 0;
  if (VibratoHalfWaves < 0) VibratoHalfWaves = ClampTo<int16_t>(n);
  for (int32_t i = SelFirst; i <= SelLast; ++i) {
    if (i < 0 || static_cast<size_t>(i) >= PointValues.size()) continue;
    // With as many half waves as steps, the sine would be 0 at every point, so the cosine is used
    // and the points alternate between plus and minus the depth. The result replaces the old
    // values.
    double r = double(i) * VibratoHalfWaves * kPi / n;
    PointValues[i] = static_cast<float>(VibratoDepth * (VibratoHalfWaves == n ? std::cos(r) : std::sin(r)));
  }
}

void PitchEditorModel::OldDataChanged(bool ticked) {
  OldForm = ticked;
  LastPoint = BoundLast(ticked ? RoundHalfEven(SampleFrames / 256.0) : RoundHalfEven(LengthTwips / 300.0 + 0.5));
  // The point values are not converted; Rezoom works out the view again and lengthens the list if
  // LastPoint now lies beyond it.
  Rezoom();
}

// A blank follows each value, the last one too; Paste removes the empty item this leaves when the
// text is split.
std::string PitchEditorModel::ValuesText(int32_t first, int32_t last) const {
  std::string t;
  for (int32_t i = first; i <= last; ++i)
    if (i >= 0 && static_cast<size_t>(i) < PointValues.size()) t += FormatNumber(PointValues[i], "0.00") + " ";
  return t;
}

std::string PitchEditorModel::MarkerText(float v) {
  std::string digits = FormatFixed(std::fabs(double(v)), 1, 1);
  // Pads to two digits before the point, so 3.5 reads "+03.5".
  if (digits.find('.') < 2) digits = "0" + digits;
  // The sign is decided after rounding: -0.04 becomes "00.0" and gets a plus.
  bool negative = v < 0 && digits != "00.0";
  return (negative ? "-" : "+") + digits;
}

void PitchEditorModel::EditAsText(PitchEditorPorts& ports) {
  int32_t last = static_cast<int32_t>(PointValues.size()) - 1;
  std::string text = ValuesText(0, last);
  std::string back = ports.EditText(text);
  // An empty or unchanged text ends the edit before the user is asked to confirm.
  if (back.empty() || back == text) return;
  if (!ports.ConfirmApply()) return;
  std::vector<std::string> items = SplitText(back, " ");
  for (size_t i = 0; i < items.size() && i < PointValues.size(); ++i) {
    double v;
    // An item that is no number leaves its point as it was, and so does a missing item; surplus
    // items are ignored.
    if (ParseDecimal(items[i], v)) PointValues[i] = PointValue(v);
  }
}

void PitchEditorModel::RemoveSelection() {
  if (SelFirst < 0) return;
  int32_t n = static_cast<int32_t>(PointValues.size());
  int32_t first = std::min(SelFirst, n), last = std::min(SelLast, n - 1);
  int32_t k = last - first + 1;
  if (k > 0) {
    // The list keeps its length: later points move left and zeros fill the end. Removing the
    // second and third of 1 2 3 4 5 gives 1 4 5 0 0.
    for (int32_t i = last + 1; i < n; ++i) PointValues[i - k] = PointValues[i];
    for (int32_t i = std::max(0, n - k); i < n; ++i) PointValues[i] = 0;
  }
  SelFirst = SelLast = -1;
}

void PitchEditorModel::Paste(const std::string& text) {
  std::vector<std::string> items = SplitText(text, " ");
  if (!items.empty() && items.back().empty()) items.pop_back();
  if (text.empty() || items.empty()) return;
  int32_t n = static_cast<int32_t>(PointValues.size());
  if (n == 0) return;
  if (SelFirst < 0) {
    // Without a selection this makes an empty one in front of the insert place, so k below is 0
    // and the items are inserted without replacing anything.
    SelFirst = InsertAt;
    SelLast = InsertAt - 1;
  }
  SelFirst = std::clamp(SelFirst, 0, n - 1);
  // The end may lie one before the start, which is the empty selection from above.
  SelLast = std::clamp(SelLast, SelFirst - 1, n - 1);
  int32_t c = static_cast<int32_t>(std::min<size_t>(items.size(), static_cast<size_t>(kMaxPitchPoints)));
  int32_t k = SelLast - SelFirst + 1;
  // The shifts read from the untouched list and write to the copy, so no value is overwritten
  // before it has been moved.
  std::vector<float> v = PointValues;
  if (c > k) {
    int32_t d = c - k;
    // Pasting 5 items over 3 in a list of 10 moves the later points right by 2; those pushed past
    // the end are lost.
    for (int32_t i = n - 1; i >= SelLast + 1 + d; --i) v[i] = PointValues[i - d];
  } else if (c < k) {
    int32_t d = k - c;
    for (int32_t i = SelLast + 1; i < n; ++i) v[i - d] = PointValues[i];
  }
  PointValues = v;
  // The pasted points become the selection, cut at the end of the list.
  SelLast = std::min(SelFirst + c - 1, n - 1);
  for (int32_t i = SelFirst; i <= SelLast; ++i) PointValues[i] = PointValue(Val(items[i - SelFirst]));
}

void PitchEditorModel::Key(PitchKey key, PitchEditorPorts& ports) {
  int32_t last = static_cast<int32_t>(PointValues.size()) - 1;
  switch (key) {
    case PitchKey::SelectAll:
      SelFirst = 0;
      SelLast = last;
      break;
    case PitchKey::Copy:
      // Without a selection the whole list is copied, while Cut and Delete do nothing.
      ports.SetClipboardText(SelFirst >= 0 ? ValuesText(SelFirst, SelLast) : ValuesText(0, last));
      break;
    case PitchKey::Cut:
      if (SelFirst >= 0) {
        // The text has to be taken first, because RemoveSelection clears the selection.
        ports.SetClipboardText(ValuesText(SelFirst, SelLast));
        RemoveSelection();
      }
      break;
    case PitchKey::Paste:
      Paste(ports.ClipboardText());
      break;
    case PitchKey::Delete:
      if (SelFirst >= 0) RemoveSelection();
      break;
    case PitchKey::Plus:
      // No Rezoom is needed, as the scroll range does not depend on the vertical zoom.
      if (VZoom < 150) VZoom += 15;
      break;
    case PitchKey::Minus:
      if (VZoom > 15) VZoom -= 15;
      break;
    case PitchKey::OtherChar:
      break;
  }
}

}  // namespace nesk

namespace nesk {

using canvas::Rgb;

canvas::DisplayList PitchEditorModel::DrawBackground() const {
  canvas::DisplayList d;
  auto sx = [this](double axis) { return ScreenX(axis); };
  double h = ClientHeight;
  auto region = [&](double from, double to, canvas::Colour c) {
    double l = sx(from), r = sx(to);
    // A region of no or negative width is left out, as when stp is negative.
    if (r > l) d.FillBox(l, 0, r - l, h, c);
  };
  double noteEnd = double(OffsetTwips) + PreTwips + LengthTwips + StpTwips;
  double spanEnd = double(OffsetTwips) + SpanTwips + StpTwips;
  region(0, OffsetTwips, Rgb(192, 192, 192));
  region(OffsetTwips, double(OffsetTwips) + ConsonantTwips, Rgb(255, 192, 255));
  region(double(OffsetTwips) + ConsonantTwips, noteEnd, Rgb(255, 255, 255));
  // Added after the consonant region because both begin at the offset and this one has to lie on
  // top.
  region(OffsetTwips, double(OffsetTwips) + StpTwips, Rgb(160, 192, 160));
  region(noteEnd, spanEnd, Rgb(208, 208, 208));
  double edge = sx(spanEnd);
  if (edge < ClientWidth) d.FillBox(std::max(0.0, edge), 0, ClientWidth - std::max(0.0, edge), h, Rgb(204, 204, 204));

  // Waveform: every fourth frame of the first channel, one dot per 15-twip cell.
  int channels = std::max<int>(1, Channels);
  int64_t frames = static_cast<int64_t>(WaveData.size()) / channels;
  // Start values that no real cell has, so the first dot is not taken for a repeat.
  int64_t prevCx = INT64_MIN, prevCy = INT64_MIN;
  for (int64_t f = 0; f < frames; f += 4) {
    double s = WaveData[static_cast<size_t>(f * channels)];
    double x = (f * 300.0 / 256.0 + WaveOrigin) / ZoomDivisor - ScrollX;
    // Samples are scaled so that 32768 reaches half the window height from the zero line.
    double y = -s * h / 65536.0 + ZeroY;
    int64_t cx = RoundHalfEven(x) / 15, cy = RoundHalfEven(y) / 15;
    if ((cx != prevCx || cy != prevCy) && x > 0 && x < ClientWidth) d.Dot(x, y, Rgb(128, 192, 255));
    prevCx = cx;
    prevCy = cy;
  }

  double start = sx(double(OffsetTwips) + PreTwips + StpTwips);
  d.Line(start, 0, start, h, Rgb(128, 128, 255));
  double next = sx(noteEnd + OvrTwips);
  // The overlap moves just this line, away from the end of the note.
  d.Line(next, 0, next, h, Rgb(255, 128, 128));
  d.Line(0, ZeroY, ClientWidth, ZeroY, Rgb(255, 0, 255));
  for (int k = 1; k <= 7; ++k) {
    double dy = k * VZoom * 10.0;
    d.Line(0, ZeroY + dy, ClientWidth, ZeroY + dy, Rgb(128, 128, 128));
    d.Line(0, ZeroY - dy, ClientWidth, ZeroY - dy, Rgb(128, 128, 128));
  }
  // A tenth of a second in twips before zoom. The labels below count from the start of the note,
  // so it reads 0.0.
  double tenth = SampleRate * 30.0 / 256.0;
  int64_t n = tenth > 0 ? RoundHalfEven(ZoomDivisor * SpanTwips / tenth) : 0;
  n = std::min<int64_t>(n, 100000);
  for (int64_t k = 0; k <= n; ++k) {
    double x = (double(OffsetTwips) + PreTwips + StpTwips + k * tenth) / ZoomDivisor - 75 - ScrollX;
    // x grows with k, so nothing after this can be visible. On the left, labels up to 600 twips
    // outside are kept because their text may reach into the window.
    if (x > ClientWidth) break;
    if (x < -600) continue;
    d.Text(x, 360, FormatNumber(k / 10.0, "0.0"), Rgb(0, 0, 0));
  }
  return d;
}

canvas::DisplayList PitchEditorModel::DrawPoints() const {
  canvas::DisplayList d;
  const canvas::Colour blue = Rgb(0, 0, 255), red = Rgb(255, 0, 0);
  bool markers = ShowMarkers();
  float po = PointOffset(), ps = PointSize();
  // LastPoint and the list can differ in length, so the smaller limit is used.
  int32_t last = std::min<int32_t>(LastPoint, static_cast<int32_t>(PointValues.size()) - 1);
  for (int32_t i = 0; i + 1 <= last; ++i) {
    bool shown = !markers || (MarkerInView(i) && MarkerInView(i + 1));
    if (!shown) continue;
    // A segment takes the colour of its left point, so the one leaving the last selected point is
    // red too.
    d.Line(MarkerLeft(i) + po, MarkerTop(i) + po, MarkerLeft(i + 1) + po, MarkerTop(i + 1) + po,
           Selected(i) ? red : blue);
  }
  // Added after the lines so that the markers cover them.
  if (markers) {
    d.SetFontPoints(9);
    for (int32_t i = 0; i <= last; ++i) {
      if (!MarkerInView(i)) continue;
      // The dragged point is drawn as a wider box that shows its value, in place of the plain
      // marker.
      if (i == DragPoint) {
        d.FillBox(MarkerLeft(i), MarkerTop(i), 480, 240, Rgb(255, 255, 255));
        d.Box(MarkerLeft(i), MarkerTop(i), 480, 240, Selected(i) ? red : blue);
        d.Text(MarkerLeft(i) + 465, MarkerTop(i) + 30, MarkerText(PointValues[i]), Rgb(64, 64, 64),
               canvas::TextAlign::Right);
      } else {
        d.FillBox(MarkerLeft(i), MarkerTop(i), ps - 15, ps - 15, Selected(i) ? red : blue);
      }
    }
  }
  if (Line1Visible) d.Line(Line1X, 0, Line1X, ClientHeight, Line1Red ? red : Rgb(0, 0, 0));
  if (Line2Visible) d.Line(Line2X, 0, Line2X, ClientHeight, Rgb(255, 0, 255));
  return d;
}

}  // namespace nesk
