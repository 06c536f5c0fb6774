/*
 * Turns the state of an oto editor into a display list of coloured bands, curves, marker lines and
 * time labels. DrawOtoEditor lays the bands down first and then hands the same list to either
 * DrawSpectrum or DrawWaveform, so a list painted in order keeps the markers and labels on top.
 * The model is read and not changed, and x positions inside it become window positions by dividing
 * by ViewScale and subtracting ViewLeft. Feedback for a drag goes into a small list of its own, so
 * the full drawing need not be rebuilt for it.
 */
#include "voicebank/OtoEditorDraw.h"

#include <algorithm>
#include <cmath>

#include "platform/numfmt.h"

namespace nesk {

namespace {

using canvas::Rgb;

// A box between two x positions in either order, over a vertical span.
void Span(canvas::DisplayList& out, double x1, double x2, double top, double bottom, canvas::Colour c) {
  const double left = std::min(x1, x2);
  const double width = std::fabs(x2 - x1);
  if (width <= 0) return;
  out.FillBox(left, top, width, bottom - top, c);
}

// Numbers the 15-pixel cell a coordinate falls in: 44 gives 2 and 45 gives 3. The division
// truncates towards zero, so -14 to 14 all share cell 0.
int64_t Cell(double v) { return RoundHalfEven(v) / 15; }

}  // namespace

canvas::DisplayList DrawOtoEditor(const OtoEditorModel& m, const SpectrogramSettings* spectrogram) {
  canvas::DisplayList out;
  const double w = m.InnerWidth, h = m.InnerHeight;
  const MarkerPositions mk = m.Markers();
  Span(out, 0, mk.start, 0, h, Rgb(192, 192, 192));
  Span(out, mk.start, mk.o, 0, h, Rgb(192, 192, 255));
  Span(out, mk.o, mk.t, 0, h, Rgb(255, 192, 255));
  Span(out, mk.t, mk.v, 9, h, Rgb(255, 255, 255));
  Span(out, mk.v, mk.u, 0, h, Rgb(192, 192, 255));
  Span(out, mk.u, w, 0, h, Rgb(192, 192, 192));
  out.Line(0, m.CentreY, w, m.CentreY, Rgb(255, 0, 0));
  if (spectrogram) {
    DrawSpectrum(m, *spectrogram, out);
  } else {
    DrawWaveform(m, out);
  }
  out.Line(mk.q, 0.2 * h, mk.q, 0.8 * h, Rgb(0, 255, 0));
  out.Line(mk.p, 0.25 * h, mk.p, 0.75 * h, Rgb(255, 0, 0));
  // Labels stand 4410 / ViewScale pixels apart, one for each 0.1: at a ViewScale of 10 that is 441
  // pixels. The break is the sole way out, so ViewScale must be positive for x to grow past the
  // window. Starting at -120 keeps a label whose mark has just scrolled off the left edge.
  for (int64_t k = 0;; ++k) {
    const double x = k * 4410.0 / m.ViewScale - m.ViewLeft;
    if (x > w) break;
    if (x > -120) out.Text(x - 90, 15, FormatNumber(k * 0.1, "0.0"), Rgb(0, 0, 0));
  }
  return out;
}

void DrawWaveform(const OtoEditorModel& m, canvas::DisplayList& out) {
  const std::vector<int16_t>& s = m.WaveSamples;
  const double w = m.InnerWidth, h = m.InnerHeight;
  if (s.empty() || !m.SampleReady) return;
  const int channels = m.SampleInfo.channels;
  const int64_t c = channels < 1 ? 1 : channels;
  int64_t step = channels < 1 ? 4 : 4 * c;
  if (m.ViewScale < 1) step = c;
  // Pixels per stored value rather than per frame. Interleaved channels share the time of one
  // frame, hence the division by the channel count.
  const double width = m.RateRatio / m.ViewScale / static_cast<double>(c);
  const int64_t last = static_cast<int64_t>(s.size()) - 1;
  // Both ends reach one step beyond the window, so the curve runs up to its edges, and the clamp
  // keeps every index inside the samples.
  const int64_t from = std::clamp<int64_t>(RoundHalfEven(m.ViewLeft / width - step), 0, last);
  const int64_t to = std::clamp<int64_t>(RoundHalfEven((w + m.ViewLeft) / width + step), 0, last);
  const canvas::Colour blue = Rgb(0, 128, 255);
  double px = m.X(0), py = m.CentreY;
  int64_t cellX = Cell(px), cellY = Cell(py);
  for (int64_t i = from; i <= to; i += step) {
    const double x = i * width - m.ViewLeft;
    // Full scale spans the window height: with a height of 200, a sample of 16384 lies 50 pixels
    // above CentreY.
    const double y = m.CentreY - s[static_cast<size_t>(i)] * h / 65536.0;
    const int64_t cx = Cell(x), cy = Cell(y);
    // A point in the same cell as the previous one adds no line, which keeps the list short. The
    // cell is updated even for points outside the window, while px and py move on only when a line
    // is drawn.
    if (cx == cellX && cy == cellY) continue;
    cellX = cx;
    cellY = cy;
    if (!(x > 0 && x < w)) continue;
    out.Line(px, py, x, y, blue);
    px = x;
    py = y;
  }
  // The pitch curve: one octave above the table's average is one window
  // height above the zero line.
  const std::vector<double>& pc = m.PitchCurve;
  const double frameW = 256 * m.RateRatio / m.ViewScale;
  const canvas::Colour orange = Rgb(255, 128, 0);
  const int64_t first = std::max<int64_t>(1, static_cast<int64_t>(std::floor(m.ViewLeft / frameW)));
  for (int64_t i = first; i < static_cast<int64_t>(pc.size()); ++i) {
    const double x = i * frameW - m.ViewLeft;
    if (x >= w) break;
    const double a = pc[static_cast<size_t>(i - 1)], b = pc[static_cast<size_t>(i)];
    // A zero entry breaks the curve, so no line is drawn into or out of a gap.
    if (a == 0 || b == 0 || !(x > 0)) continue;
    out.Line(x - frameW, m.CentreY - a * h, x, m.CentreY - b * h, orange);
  }
}

void DrawSpectrum(const OtoEditorModel& m, const SpectrogramSettings& settings, canvas::DisplayList& out) {
  const std::vector<int16_t>& s = m.WaveSamples;
  if (s.empty() || !m.SampleReady) return;
  const double area = m.InnerHeight - m.ScrollBarHeight;
  const double p = m.RateRatio / m.ViewScale;
  const int64_t c = m.SampleInfo.channels < 1 ? 1 : m.SampleInfo.channels;
  const int64_t lastIndex = static_cast<int64_t>(s.size()) - 1;
  const int64_t first = std::max<int64_t>(0, RoundHalfEven(m.ViewLeft / p / 256));
  int64_t last = RoundHalfEven((m.InnerWidth + m.ViewLeft) / p / 256 + 1);
  // Near the end of the sample the last column comes from the sample length instead of the window
  // width.
  if (last * 256 * c > lastIndex) last = RoundHalfEven(static_cast<double>(lastIndex) / 256 / static_cast<double>(c));
  // A speczoom of zero or less gives no rows, so the division by speczoom below is not reached.
  const int rows = std::clamp(settings.speczoom, 0, kSpecBins);
  const float level = settings.SpecLevel();
  const std::array<int32_t, 3> mul = SpectrumColorMul(settings.speccolor);
  SpectrumSource source(m.SamplePath, s, static_cast<int>(c));
  SpectrumBins bins{};
  out.Reserve(out.size() + static_cast<size_t>(std::max<int64_t>(0, last - first + 1) * rows));
  for (int64_t k = first; k <= last; ++k) {
    source.Frame(k, bins);
    // Columns are centred on their frame, so the box starts 128 samples to the left. The spacing
    // of 256 has to agree with the hop that SpectrumSource::Frame uses for k.
    const double xc = 256.0 * k * p - m.ViewLeft;
    for (int row = 0; row < rows; ++row) {
      const double y = (1 - static_cast<double>(row) / settings.speczoom) * area;
      const double v = bins[static_cast<size_t>(row)] / level;
      out.FillBox(xc - 128 * p, y - area / 128, 256 * p, area / 128, SpectrumColour(v, mul));
    }
  }
}

canvas::DisplayList DrawDragFeedback(const OtoEditorModel& m, double markerX, double tipLeft, double tipTop,
                                     const std::string& tip) {
  canvas::DisplayList out;
  out.Line(markerX, 0, markerX, m.InnerHeight, Rgb(64, 64, 64));
  out.Text(tipLeft, tipTop, tip, Rgb(0, 0, 0));
  return out;
}

}  // namespace nesk
