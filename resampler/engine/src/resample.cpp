#include "resampler/resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <type_traits>

#include "resampler/progress_prints.h"
#include "resampler/reused_buffer.h"
#include "resampler/spline.h"

namespace resampler {
namespace {

// Sample positions and counts stay well inside the range where doubles hold
// whole numbers exactly and conversions to 64-bit integers are defined.
constexpr double kPositionLimit = 1099511627776.0;  // 2^40

double limit_position(double v) {
  if (std::isnan(v)) return 0.0;
  return std::clamp(v, -kPositionLimit, kPositionLimit);
}

int64_t trunc_position(double v) { return static_cast<int64_t>(std::trunc(limit_position(v))); }

// Consonant factors outside this range make no sensible note; they are
// limited so that the timing stays finite.
double limit_factor(double f) {
  if (std::isnan(f)) return 1.0;
  return std::clamp(f, 1.0 / 1048576.0, 1048576.0);
}

// Whole part of x toward minus infinity and toward zero, without a call into
// the maths library (the baseline instruction set has no rounding
// instruction). Equal to std::floor and std::trunc for every number.
constexpr double kExactWhole = 4503599627370496.0;  // 2^52: from here on every double is whole

double floor_of(double x) {
  if (!(std::fabs(x) < kExactWhole)) return std::floor(x);
  const auto i = static_cast<double>(static_cast<int64_t>(x));
  return i > x ? i - 1.0 : i;
}

double trunc_of(double x) {
  if (!(std::fabs(x) < kExactWhole)) return std::trunc(x);
  return static_cast<double>(static_cast<int64_t>(x));
}

double frac(double x) { return x - floor_of(x); }

// (1 + cos(pi x)) / 2 for x in [0, 1], read from a table with linear
// interpolation (within 1e-7 of the exact value); the loop needs six of them
// per output sample.
class RaisedCosine {
 public:
  RaisedCosine() {
    for (int32_t i = 0; i <= kSize; ++i) table_[i] = (1.0 + std::cos(std::numbers::pi * i / kSize)) / 2.0;
    table_[kSize + 1] = table_[kSize];
  }
  double operator()(double x) const {
    x = std::fabs(x);
    if (!(x <= 1.0)) return (1.0 + std::cos(std::numbers::pi * x)) / 2.0;
    const double at = x * kSize;
    const auto i = static_cast<int32_t>(at);
    return table_[i] + (table_[i + 1] - table_[i]) * (at - i);
  }

 private:
  static constexpr int32_t kSize = 4096;
  std::array<double, kSize + 2> table_{};
};

const RaisedCosine& raised_cosine() {
  static const RaisedCosine table;
  return table;
}

// A wide block spans this many frames' blocks at once (see WideBlock).
constexpr int32_t kWideFrames = 8;
constexpr int32_t kWideBlockSize = (kWideFrames - 1) * kFrameSize + kSplineBlockSize;

// The pivots of the spline's forward sweep depend only on the position in the
// block, so the block fits compute them once, for the widest block.
struct SplinePivots {
  std::vector<double> mu;  // mu_i = 1 / l_i, l_0 = 1, l_i = 4 - mu_(i-1)
  SplinePivots() : mu(kWideBlockSize, 0.0) {
    for (int32_t i = 1; i < kWideBlockSize - 1; ++i) mu[i] = 1.0 / (4.0 - mu[i - 1]);
  }
};

const SplinePivots& spline_pivots() {
  static const SplinePivots pivots;
  return pivots;
}

// One piece of the block's spline: value, slope and the two higher
// coefficients together, so an evaluation reads one place.
struct SplinePiece {
  double y, b, c, d;
  // The piece's value at t in [0, 1) past its own sample.
  double at(double t) const { return ((d * t + c) * t + b) * t + y; }
};

// The value at x of a block's spline whose pieces start at sample first, for
// x known to lie on one of them.
double piece_value(const std::vector<SplinePiece>& pieces, int64_t first, double x) {
  auto whole = static_cast<int64_t>(x);
  if (static_cast<double>(whole) > x) --whole;  // floor
  return pieces[static_cast<size_t>(whole - first)].at(x - static_cast<double>(whole));
}

// The natural cubic spline through the n block values at unit spacing
// (first curvature 0), as spline_fit with start 1 gives it, without
// allocating: c holds the sweep's z values, then the curvatures.
void fit_block(SplinePiece* s, int32_t n) {
  const double* mu = spline_pivots().mu.data();
  s[0].c = 0.0;
  for (int32_t i = 1; i <= n - 2; ++i)
    s[i].c = (3.0 * (s[i + 1].y - 2.0 * s[i].y + s[i - 1].y) - s[i - 1].c) * mu[i];
  s[n - 1].c = 0.0;
  s[n - 1].b = 0.0;
  s[n - 1].d = 0.0;
  constexpr double third = 1.0 / 3.0;
  for (int32_t j = n - 2; j >= 0; --j) {
    s[j].c -= mu[j] * s[j + 1].c;
    s[j].b = (s[j + 1].y - s[j].y) - (2.0 * s[j].c + s[j + 1].c) * third;
    s[j].d = (s[j + 1].c - s[j].c) * third;
  }
}

constexpr double kGrainLength[4] = {801.818181818182, 674.24603477616, 566.971073642305,
                                    476.763943378364};
constexpr double kGrainInverse[4] = {0.0012471655328798183, 0.001483138125286841,
                                     0.0017637584111229062, 0.002097474051653255};

constexpr double kMostBreathRise = 2.0;

// Noise-mix ramp before the end of the consonant: 60, 40 and 20 ms at 44100 Hz.
constexpr double kMixFull = 2646.0, kMixEnd = 1764.0, kMixRamp = 882.0;

// The source's samples as the loop reads them: from 64-bit values or
// straight from the 16-bit frames (first channel); 0 outside the data.
class SourceSamples {
 public:
  explicit SourceSamples(const LoopInput& in)
      : values_(in.source),
        pcm_(in.pcm),
        stride_(std::max<int32_t>(in.channels, 1)),
        size_(in.source.empty() ? static_cast<int64_t>(in.pcm.size()) / std::max<int32_t>(in.channels, 1)
                                : static_cast<int64_t>(in.source.size())) {}

  int64_t size() const { return size_; }
  double operator[](int64_t i) const {
    return values_.empty() ? static_cast<double>(pcm_[static_cast<size_t>(i * stride_)])
                           : values_[static_cast<size_t>(i)];
  }

 private:
  std::span<const double> values_;
  std::span<const int16_t> pcm_;
  int64_t stride_;
  int64_t size_;
};

// The source read between samples: the natural cubic spline of a 3072-sample
// block around the current frame. A read beyond the block (the period and the
// grains reach past it for pitches below about 74 Hz) is taken from the whole
// source instead, by a four-point cubic (Catmull-Rom) through the neighbouring
// samples, so low voices read the signal itself rather than a block edge.
// Every position before the first sample or after the last one reads 0.
class SourceReader {
 public:
  explicit SourceReader(const SourceSamples& source) : source_(source) {}

  void load(int64_t frame) {
    std::vector<SplinePiece>& pieces = *pieces_;
    pieces.resize(kSplineBlockSize);
    first_ = frame * kFrameSize - kSplineBlockLead;
    for (int32_t i = 0; i < kSplineBlockSize; ++i) pieces[i].y = at(first_ + i);
    fit_block(pieces.data(), kSplineBlockSize);
  }

  double operator()(double x) const {
    if (!(x > -kPositionLimit && x < kPositionLimit)) return 0.0;
    auto whole = static_cast<int64_t>(x);
    if (static_cast<double>(whole) > x) --whole;  // floor
    const double t = x - static_cast<double>(whole);
    const int64_t index = whole - first_;
    // The last element has no piece of its own beyond it.
    if (index >= 0 && index < kSplineBlockSize - 1) {
      return (*pieces_)[static_cast<size_t>(index)].at(t);
    }
    return whole_source(whole, t);
  }

  // True when every position in [from, to] lies on a piece of the block, so
  // that `inside` may read them without tests.
  bool covers(double from, double to) const {
    return from >= static_cast<double>(first_) &&
           to < static_cast<double>(first_ + kSplineBlockSize - 1);
  }

  // The value at x, for x known to lie on a piece of the block.
  double inside(double x) const {
    return piece_value(*pieces_, first_, x);
  }

 private:
  double at(int64_t i) const { return (i >= 0 && i < source_.size()) ? source_[i] : 0.0; }

  double whole_source(int64_t i, double t) const {
    if (i < -4 || i > source_.size() + 4) return 0.0;
    const double p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    return p1 + 0.5 * t *
                    (p2 - p0 +
                     t * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3 + t * (3.0 * (p1 - p2) + p3 - p0)));
  }

  const SourceSamples& source_;
  int64_t first_ = 0;
  // The thread's block from the note before: a reader per note, and one more
  // for a breath at the sound's edges, take no fresh pages.
  ReusedBuffer<SplinePiece> pieces_;
};

// The splines of kWideFrames consecutive frames' blocks, fitted as one: the
// natural spline through the wide block. Its pieces equal those of each
// frame's own block, apart from rounding, wherever they lie far enough inside
// that frame's block: the effect of a block's ends on its spline shrinks by a
// factor 2 - sqrt(3) (about 0.27) per sample, so 64 samples in it is below
// 10^-36 of the signal. Reads of a frame that all lie that far inside its
// block are taken from here; one fit then serves eight frames.
class WideBlock {
 public:
  explicit WideBlock(const SourceSamples& source) : source_(source), pieces_(kWideBlockSize) {}

  // Makes the block hold `frame`'s block, starting a new one at `frame` when
  // it does not.
  void reach(int64_t frame) {
    if (have_ && frame >= first_frame_ && frame < first_frame_ + kWideFrames) return;
    have_ = true;
    first_frame_ = frame;
    first_ = frame * kFrameSize - kSplineBlockLead;
    const int64_t size = source_.size();
    for (int32_t i = 0; i < kWideBlockSize; ++i) {
      const int64_t at = first_ + i;
      pieces_[i].y = (at >= 0 && at < size) ? source_[at] : 0.0;
    }
    fit_block(pieces_.data(), kWideBlockSize);
  }

  // True when [from, to] lies at least kMargin samples inside the block of
  // `frame` (which the wide block holds).
  static bool serves(int64_t frame, double from, double to) {
    const int64_t block_first = frame * kFrameSize - kSplineBlockLead;
    return from >= static_cast<double>(block_first + kMargin) &&
           to < static_cast<double>(block_first + kSplineBlockSize - 1 - kMargin);
  }

  double inside(double x) const {
    return piece_value(pieces_, first_, x);
  }

 private:
  static constexpr int32_t kMargin = 64;
  const SourceSamples& source_;
  bool have_ = false;
  int64_t first_frame_ = 0;
  int64_t first_ = 0;
  std::vector<SplinePiece> pieces_;
};

// The part of the source that sounds: from its first sample that is not
// exactly 0 to its last one. A breath grain is the source minus itself one
// period later; where one of the two reads lies in the digital silence around
// this part, or beyond the data, the difference is the voice itself, with a
// step where the read crosses the edge. Near the part's ends the pitch table
// is no help either: its frames there are analysed from windows that reach
// past them and can be several percent off, and a wrong period leaves the
// voice in the difference. So the breath of a sample whose reads would leave
// the part is taken at a place mirrored into it (see breath_place), with that
// place's pitch, its grains still reading the source forward (see
// BreathPlace::shift). Where the note's own position lies outside the part,
// the sample is silent, and so is the breath: it fades in and out with the
// part's ends, as the voice starts and stops there.
class SoundingPart {
 public:
  explicit SoundingPart(const SourceSamples& source) {
    const int64_t size = source.size();
    while (first_ < size && source[first_] == 0.0) ++first_;
    last_ = size - 1;
    while (last_ > first_ && source[last_] == 0.0) --last_;
  }

  // True when [from, to] lies within the part.
  bool holds(double from, double to) const {
    return from >= static_cast<double>(first_) && to <= static_cast<double>(last_);
  }

  // How much of the breath sounds at p: 0 outside the part, rising to 1 over
  // kEdgeFade samples inside each end.
  double presence(double p) const {
    const double inside = std::min(p - static_cast<double>(first_), static_cast<double>(last_) - p);
    if (!(inside > 0.0)) return 0.0;
    return inside >= kEdgeFade ? 1.0 : 1.0 - raised_cosine()(inside / kEdgeFade);
  }

  // The place of a breath at p whose reads reach from `before` ahead of it
  // to `after` behind it: p mirrored at the ends of the stretch of places
  // whose reads all lie inside, as often as needed. The place moves on
  // continuously as p passes an end (the breath then reads the part
  // backwards from there), so the breath has no step. False when the part
  // is too short to hold the reads.
  bool breath_place(double p, double before, double after, double& place) const {
    return reflect(p, static_cast<double>(first_) + before, static_cast<double>(last_) - after, place);
  }

  // Moves the pair of reads at a and b (a <= b) into the part the same way,
  // the two keeping their distance; a pair inside stays. False when the part
  // is too short to hold the pair.
  bool fold(double& a, double& b) const {
    if (holds(a, b)) return true;
    const double span = b - a;
    if (!reflect(a, static_cast<double>(first_), static_cast<double>(last_) - span, a)) return false;
    b = a + span;
    return true;
  }

 private:
  // x folded into [low, high] by mirroring at its ends.
  static bool reflect(double x, double low, double high, double& out) {
    const double room = high - low;
    if (!(room > 0.0) || !(std::fabs(x) < kPositionLimit)) return false;
    double u = x - low;
    u -= 2.0 * room * floor_of(u / (2.0 * room));
    out = low + (u > room ? 2.0 * room - u : u);
    return true;
  }

  static constexpr double kEdgeFade = 256.0;
  int64_t first_ = 0;
  int64_t last_ = -1;
};

double entry(const std::vector<double>& values, int64_t i) {
  if (values.empty()) return 0.0;
  return values[static_cast<size_t>(std::clamp<int64_t>(i, 0, static_cast<int64_t>(values.size()) - 1))];
}

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

// A table pitch as the loop uses it: the average where the frame has none or
// an implausible one.
double usable_pitch(double v, double average) { return (v <= 55.0 || v > 3.0 * average) ? average : v; }

// The period of a source pitch, in source samples: at least 50 samples, and
// bounded so that positions stay numbers.
double period_of(double rate, double f_src) {
  double period = rate / f_src;
  if (!(period < 1e7)) period = 1e7;
  while (period < 50.0) period *= 2.0;
  return period;
}

// The source pitch at position x: the table's two frames around it, faded
// by the frame weight.
double source_pitch_at(const std::vector<double>& f0, double average, double x) {
  const int64_t frame = static_cast<int64_t>(trunc_of(x)) / kFrameSize;
  const double a0 = usable_pitch(entry(f0, frame), average), a1 = usable_pitch(entry(f0, frame + 1), average);
  const double w = 1.0 - raised_cosine()((x - static_cast<double>(frame * kFrameSize)) / kFrameSize);
  return a0 + (a1 - a0) * w;
}

// Where a sample's breath is taken: the read position, the source pitch
// there and its period, and how much of it sounds. `shift` is how far the
// note's position lies past the place (0 where the breath is taken there).
// A mirrored place runs back through the part while the note moves on;
// grains read at it with their phases would read the source backwards, at
// the wrong speed. So their phases are moved on by the shift, each modulo
// its grain length (a grain reads the same at phase 0 and 1): the grains
// then read the source forward at their own speed, as they do inside, stay
// within a grain length of the place, and meet their phases inside where
// the place meets the note's position.
struct BreathPlace {
  double at, f_src, period;
  double presence = 1.0;
  double shift = 0.0;
};

// The grains' phases moved on by `shift` samples, each modulo its length.
// Kept out of line: the loop inlines its reads, and this, needed only at a
// sound's edges, would crowd them out.
[[gnu::noinline]] void shifted_phases(const double* grain, double shift, double* out) {
  for (int j = 0; j < 4; ++j) {
    const double shifted = frac(grain[j] + shift * kGrainInverse[j]);
    out[j] = std::isfinite(shifted) ? shifted : 0.0;
  }
}

// The source's short-time level: the mean square over kLevelWindow samples
// (about the reach of a breath's reads) around a position, from running sums
// built the first time a position near it is asked for. At a sound's start
// the breath is taken at a place mirrored into the sound, one or two grain
// lengths into the attack, where the source is already louder than at the
// note's own position (whose window still holds the silence before the
// sound). So the breath there is scaled by the level at the note's position
// over the level at the place (never above 1), and rises with the sample's
// own attack. At the end the place lies before the note's position and the
// breath fades out with the part (SoundingPart::presence); it is not scaled.
class SourceLevel {
 public:
  explicit SourceLevel(const SourceSamples& source) : source_(source) {}

  [[gnu::noinline]] double follow(double note, double place) {
    const double here = mean_square(note), there = mean_square(place);
    if (!(there > 0.0) || !(here < there)) return 1.0;
    return std::sqrt(here / there);
  }

 private:
  static constexpr int64_t kLevelWindow = 2048;
  static constexpr int64_t kSpan = 8192;

  double mean_square(double x) {
    if (!(std::fabs(x) < kPositionLimit)) return 0.0;
    const int64_t centre = static_cast<int64_t>(floor_of(x));
    const int64_t from = centre - kLevelWindow / 2;
    const int64_t to = from + kLevelWindow;
    if (sums_.empty() || from < first_ || to > first_ + static_cast<int64_t>(sums_.size()) - 1) build(from);
    return (sums_[static_cast<size_t>(to - first_)] - sums_[static_cast<size_t>(from - first_)]) /
           static_cast<double>(kLevelWindow);
  }

  // Running sums of squares over kSpan samples from `from` on (the note's
  // position is asked first, the place lies after it).
  void build(int64_t from) {
    first_ = from;
    sums_.assign(static_cast<size_t>(kSpan) + 1, 0.0);
    const int64_t size = source_.size();
    double total = 0.0;
    for (int64_t i = 0; i < kSpan; ++i) {
      const int64_t at = first_ + i;
      if (at >= 0 && at < size) total += source_[at] * source_[at];
      sums_[static_cast<size_t>(i) + 1] = total;
    }
  }

  const SourceSamples& source_;
  int64_t first_ = 0;
  std::vector<double> sums_;
};

// The breath of the samples whose reads would leave the sounding part: taken
// at the place mirrored into it, with that place's pitch, read from that
// place's own block.
class EdgeBreath {
 public:
  explicit EdgeBreath(const SourceSamples& source) : part_(source), reader_(source), level_(source) {}

  const SoundingPart& part() const { return part_; }

  // Moves `breath` (at the loop's position, with its pitch) to its mirrored
  // place. When the part is too short for that, the breath stays and each of
  // its pairs of reads is folded in on its own (pair).
  void move_inside(BreathPlace& breath, const std::vector<double>& f0, double average, double rate) {
    breath.presence = part_.presence(breath.at);
    double at = breath.at;
    if (part_.breath_place(breath.at, kGrainLength[0], breath.period + kGrainLength[0], at)) {
      if (at > breath.at && breath.presence > 0.0) breath.presence *= level_.follow(breath.at, at);
      breath.shift = breath.at - at;
      breath.at = at;
      breath.f_src = source_pitch_at(f0, average, at);
      breath.period = period_of(rate, breath.f_src);
    }
    const int64_t frame = static_cast<int64_t>(trunc_of(breath.at)) / kFrameSize;
    if (!loaded_ || frame != frame_) reader_.load(frame);
    loaded_ = true;
    frame_ = frame;
  }

  // read(a) - read(b), the pair folded into the part where it would leave
  // it; 0 when the part cannot hold it.
  double pair(double a, double b) const { return part_.fold(a, b) ? reader_(a) - reader_(b) : 0.0; }

 private:
  SoundingPart part_;
  SourceReader reader_;
  SourceLevel level_;
  bool loaded_ = false;
  int64_t frame_ = 0;
};

// Step 1, the time map: moves the read position on by one output sample,
// with the consonant part at its own speed and a transition of 255 samples
// into the stretched rest.
class TimeMap {
 public:
  TimeMap(const NoteTiming& t, double noise_mix)
      : r_(t.ratio), f_(t.consonant), inv_stretch_(1.0 / t.stretch), fixed_(t.fixed > 0.0),
        consonant_end_(t.fixed_out / t.consonant), mix_y_(noise_mix) {
    for (int32_t i = 0; i < 255; ++i) transition_[i] = std::cos(i * std::numbers::pi / 255.0);
  }

  // Advances p by s and sets the next s for output sample kd; returns the
  // sample's noise mix.
  double advance(double kd, double& p, double& s) const {
    double mix = mix_y_;
    if (!fixed_) {
      p += s;
      s = r_ * inv_stretch_;
      return mix;
    }
    if (consonant_end_ > kMixFull) {
      if (kd < consonant_end_ - kMixFull) {
        mix = 1.0;
      } else if (kd < consonant_end_ - kMixEnd) {
        mix = 1.0 - (kd - consonant_end_ + kMixFull) * (1.0 - mix_y_) / kMixRamp;
        mix = std::max(std::min(mix, 1.0), mix_y_);
      }
    }
    if (kd < consonant_end_ - 128.0) {
      p += s;
      s = f_ * r_;
    } else if (kd < consonant_end_ + 127.0) {
      const auto j = static_cast<int32_t>(std::clamp(trunc_of(kd - consonant_end_ + 128.0), 0.0, 254.0));
      p += s;
      s = r_ * ((f_ - inv_stretch_) * transition_[j] + inv_stretch_ + f_) / 2.0;
    } else {
      p += s;
      s = r_ * inv_stretch_;
    }
    return mix;
  }

 private:
  double r_, f_, inv_stretch_;
  bool fixed_;
  double consonant_end_;  // Lc, output samples
  double mix_y_;
  std::array<double, 255> transition_{};
};

}  // namespace

void plan_used_part(const TimingInput& in, NoteTiming& t, std::FILE* out, std::FILE* err) {
  const double rate = in.rate;
  t.ratio = rate / kOutputRate;
  t.fixed = 0.0;
  t.fixed_out = 0.0;
  if (in.argc >= 9) {
    const double x = limit_position(rate * in.fixed_length / 1000.0);
    if (x >= 128.0) {
      t.fixed = x;
      t.fixed_out = x / t.ratio;
    }
  }
  if (err) std::fprintf(err, "%s%0.3lf %0.3lf\n", kFixedPrint, t.fixed, t.fixed_out);

  int64_t end = in.sample_count;
  if (in.argc >= 10) {
    const int64_t o = trunc_position(rate * in.offset / 1000.0 + 1.0);
    const double e = limit_position(rate * in.end_blank / 1000.0);
    if (e < 0.0 && static_cast<double>(o) - e < static_cast<double>(in.sample_count)) {
      end = trunc_position(static_cast<double>(o) - e);
    } else if (e >= 0.0 && e < static_cast<double>(in.sample_count)) {
      if (out) std::fprintf(out, "終りのブランク %0.3lf\n", e);
      end = trunc_position(static_cast<double>(in.sample_count) - e);
    }
  }
  t.used_end = end;
}

void plan_length(const TimingInput& in, NoteTiming& t, std::FILE* err) {
  const double v = in.velocity;
  const int64_t end = t.used_end;
  auto natural_time = [&] { return 100.0 * std::pow(2.0, 1.0 - v / 100.0); };
  if (in.argc < 8) {
    t.offset = 0;
    t.used = end;
    t.consonant = 1.0;
    t.time_percent = natural_time();
    return;
  }
  const double rate = in.rate;
  t.offset = trunc_position(rate * in.offset / 1000.0 + 1.0);
  t.used = end - t.offset;
  const double length = in.length_require;
  if (!(length > 0.0)) {
    t.consonant = 1.0;
    t.time_percent = natural_time();
    return;
  }
  double f = in.consonant_flag;
  if (f == 1.0) f = std::pow(2.0, v / 100.0 - 1.0);
  f = limit_factor(f);
  t.consonant = f;
  const double required = limit_position((length + 1.0) * kOutputRate / 1000.0);
  if (err) std::fprintf(err, "%s%lf\n", kRequiredPrint, required);
  t.time_percent = 100.0;
  const double consonant_out = t.fixed_out / f;
  if (required < consonant_out) {
    t.used = trunc_position(f * required * t.ratio + 0.5);
    return;
  }
  const double needed = (required - consonant_out) * t.ratio;
  const double after_fixed = static_cast<double>(t.used) - t.fixed;
  if (needed < after_fixed) {
    t.used = trunc_position(t.fixed + needed);
    return;
  }
  // With nothing after the fixed part there is nothing to stretch: the note
  // keeps its natural speed and ends with the used part.
  if (after_fixed > 0.0) t.time_percent = needed / after_fixed * 100.0;
  if (err) {
    std::fprintf(err, "%s%lf\n", kVelocityPrint, f);
    std::fprintf(err, "%s%lld\n", kUsedSizePrint, static_cast<long long>(t.used));
    std::fprintf(err, "%s%lf\n", kStretchPrint, t.time_percent);
  }
}

bool finish_timing(NoteTiming& t, double pitch_percent, std::FILE* out, std::FILE* err) {
  if (t.time_percent == 100.0 && pitch_percent == 100.0) {
    if (out) std::fputs("伸縮なし\n", out);
    t.stretch = 1.0;
  } else {
    if (out) {
      std::fprintf(out, "ピッチ %0.3lf%%\n", pitch_percent);
      std::fprintf(out, "タイム %0.3lf%%\n", t.time_percent);
    }
    t.stretch = t.time_percent / 100.0;
  }
  const double n = static_cast<double>(t.used);
  // A used part that ends inside the fixed part (a note shorter than its sped-up
  // consonant) is all consonant: it plays at the consonant speed.
  const double length =
      t.fixed == 0.0 ? n * t.stretch / t.ratio + 0.5
      : n < t.fixed  ? n / (t.ratio * t.consonant) + 0.5
                     : (n - t.fixed) * t.stretch / t.ratio + t.fixed_out / t.consonant + 0.5;
  if (!(length < static_cast<double>(kMaxOutputSamples) + 1.0)) return false;
  t.out_len = length < 1.0 ? 0 : static_cast<int64_t>(std::trunc(length));
  if (err)
    std::fprintf(err, "%s%lld → %lld\n", kLengthsPrint, static_cast<long long>(t.used),
                 static_cast<long long>(t.out_len));
  t.used_end = t.offset + t.used;
  return true;
}

std::optional<NoteTiming> compute_timing(const TimingInput& in, double pitch_percent) {
  NoteTiming t;
  plan_used_part(in, t, nullptr, nullptr);
  plan_length(in, t, nullptr);
  if (!finish_timing(t, pitch_percent, nullptr, nullptr)) return std::nullopt;
  return t;
}

void resample_note(const LoopInput& in, std::vector<double>& voiced, std::vector<double>& noise) {
  const NoteTiming& t = *in.timing;
  const auto out_len = static_cast<size_t>(std::max<int64_t>(t.out_len, 0));
  // Every sample up to the stop is written, those after it zeroed below (the
  // buffers may come with a previous note's values).
  voiced.resize(out_len);
  noise.resize(out_len);
  if (out_len == 0) return;

  const TimeMap time_map(t, in.noise_mix);
  const double r = t.ratio;
  const double f = t.consonant;
  const double rate = in.rate;
  const double average = in.table->average;
  const std::vector<double>& f0 = in.table->freq;
  const std::vector<double>& bend = *in.bend;
  const bool by_output = in.plan->mode != BendMode::legacy;
  const int64_t bend_step = std::max<int32_t>(in.plan->step, 1);
  const double used_end = static_cast<double>(t.used_end);

  const RaisedCosine& crossfade = raised_cosine();
  // Reads come from the wide block when they all lie well inside the current
  // frame's block; otherwise (low voices, whose reads reach the block's ends)
  // from the frame's own block, fitted only then, and beyond it from the
  // whole source.
  const SourceSamples samples(in);
  WideBlock wide(samples);
  SourceReader source(samples);
  EdgeBreath edge(samples);
  bool source_loaded = false;
  int64_t loaded = 0;
  bool have_block = false;
  double s = f * r;
  double p = static_cast<double>(t.offset) - s;
  double phase = 0.0, saw = 0.0;
  double grain[4] = {0.0, 0.0, 0.0, 0.0};
  // Per frame: the table pitches (raw and as used) and, in the legacy bend
  // mode, the frame's two bend values.
  double raw0 = 0.0, raw1 = 0.0, a0 = 0.0, a1 = 0.0, frame_b0 = 0.0, frame_b1 = 0.0;
  // Output-side bend step: k = bend_index * bend_step + bend_offset.
  int64_t bend_index = 0, bend_offset = 0;
  double bend_here = entry(bend, 0), bend_next = entry(bend, 1);
  const double bend_step_d = static_cast<double>(bend_step);

  // Steps 10 to 13 of one sample with the reader `read`: the voiced and the
  // noise value. The breath is taken at `breath` from the differences
  // `pair(a, b)` of two reads; `at_edge` (a std::bool_constant) says whether
  // at a place EdgeBreath has moved.
  auto voice_and_noise = [&](auto read, auto pair, auto at_edge, double w, double f_t, double period, double mix,
                             const BreathPlace& breath, double kd, double& v, double& n) {
    if (in.saw) {
      saw = frac(saw + f_t / kOutputRate);
      if (!std::isfinite(saw)) saw = 0.0;
      const double m0 = raw0 > 55.0 ? 1.0 : 0.0, m1 = raw1 > 55.0 ? 1.0 : 0.0;
      v = (m0 + (m1 - m0) * w) * (saw - 0.5) * 32768.0;
    } else {
      const double x = p + period * phase;
      const double c1 = crossfade(phase);
      v = c1 * read(x) + (1.0 - c1) * read(x - period);
    }
    // 11. Expression curve.
    if (in.expressions) v *= in.expressions->value_at(static_cast<int64_t>(kd));
    // 12. Gender factor.
    double g = in.gender;
    if (in.gfactors) g = 1.0 / in.gfactors->value_at(static_cast<int64_t>(kd));
    // 13. Noise: four grains, each the signal minus itself one period later.
    const double ag = g * r - s;
    const double p2 = breath.at + breath.period;
    // The four grains are independent: each step runs over all four, so the
    // steps without table reads can be computed side by side.
    double d[4], c[4], e1[4], e2[4];
    for (int j = 0; j < 4; ++j) {
      const double phase_j = frac(grain[j] + ag * kGrainInverse[j]);
      grain[j] = std::isfinite(phase_j) ? phase_j : 0.0;
    }
    // The phases the grains read at: their own, or at a mirrored place
    // moved on by the shift.
    double moved[4];
    const double* read_phase = grain;
    if constexpr (decltype(at_edge)::value) {
      shifted_phases(grain, breath.shift, moved);
      read_phase = moved;
    }
    for (int j = 0; j < 4; ++j) d[j] = read_phase[j] * kGrainLength[j];
    for (int j = 0; j < 4; ++j) c[j] = 1.0 - crossfade(read_phase[j]);
    for (int j = 0; j < 4; ++j) {
      e1[j] = pair(breath.at + d[j], p2 + d[j]);
      e2[j] = pair(breath.at + d[j] - kGrainLength[j], p2 + d[j] - kGrainLength[j]);
    }
    double sum = 0.0;
    for (int j = 0; j < 4; ++j) sum += (1.0 - c[j]) * e1[j] + c[j] * e2[j];
    // The breath follows the note's pitch inversely, but rises at most by
    // kMostBreathRise below the sample, so that a low note is not buried in
    // the sample's aperiodic part.
    const double ratio = breath.f_src / f_t;
    n = (ratio > kMostBreathRise && ratio < kPositionLimit) ? sum * 0.125 * mix * kMostBreathRise
                                                            : sum * 0.125 * breath.f_src * mix / f_t;
  };

  size_t k = 0;
  for (; k < out_len; ++k) {
    const double kd = static_cast<double>(k);
    // 1. Time map.
    const double mix = time_map.advance(kd, p, s);
    // 2. Stop once the read position passes the used part (or is no number).
    const double whole = trunc_of(p);
    if (!(whole <= used_end) || !(whole > -kPositionLimit)) break;

    // 3. Frame, its spline block and its table values.
    const int64_t frame = static_cast<int64_t>(whole) / kFrameSize;
    if (!have_block || frame != loaded) {
      if (in.log)
        std::fprintf(in.log, "%lld -> %lld  \r", static_cast<long long>(frame),
                     static_cast<long long>(k / 256));
      wide.reach(frame);
      source_loaded = false;
      loaded = frame;
      have_block = true;
      raw0 = entry(f0, frame);
      raw1 = entry(f0, frame + 1);
      a0 = usable_pitch(raw0, average);
      a1 = usable_pitch(raw1, average);
      frame_b0 = entry(bend, frame);
      frame_b1 = entry(bend, frame + 1);
    }
    // 4. Frame weight.
    const double w = 1.0 - crossfade((p - static_cast<double>(frame * kFrameSize)) / kFrameSize);
    // 5. Source pitch.
    const double f_src = a0 + (a1 - a0) * w;
    // 6. Target pitch.
    double f_t;
    if (by_output) {
      const double m = static_cast<double>(bend_offset);
      f_t = ((bend_step_d - m) * bend_here + m * bend_next) / bend_step_d;
    } else {
      f_t = frame_b0 + (frame_b1 - frame_b0) * w;
    }
    // 7. Phase advance.
    double a = f_t / average * r - s;
    if (in.modulation != 100.0) {
      const double a2 = f_t / f_src * r - s;
      a = a2 + (a - a2) * in.modulation / 100.0;
    }
    // 8. Period.
    const double period = period_of(rate, f_src);
    // 9. Period phase.
    phase = frac(phase + a / period);
    if (!std::isfinite(phase)) phase = 0.0;
    // 10 - 13. Every read of this sample lies within a period and a grain
    // length of p.
    const double from = p - period - kGrainLength[0], to = p + period + kGrainLength[0];
    // The breath's reads lie within a grain length before p and a period
    // and a grain length after it; where they may leave the sounding part,
    // the breath is taken elsewhere (EdgeBreath).
    BreathPlace breath{p, f_src, period};
    const bool breath_inside = edge.part().holds(p - kGrainLength[0], p + period + kGrainLength[0]);
    if (!breath_inside) edge.move_inside(breath, f0, average, rate);
    double v = 0.0, n = 0.0;
    auto sing = [&](auto read) {
      if (breath_inside)
        voice_and_noise(read, [&](double x, double y) { return read(x) - read(y); }, std::false_type{}, w, f_t,
                        period, mix, breath, kd, v, n);
      else
        voice_and_noise(read, [&](double x, double y) { return edge.pair(x, y); }, std::true_type{}, w, f_t,
                        period, mix, breath, kd, v, n);
    };
    if (WideBlock::serves(frame, from, to)) {
      sing([&](double x) { return wide.inside(x); });
    } else {
      if (!source_loaded) {
        source.load(frame);
        source_loaded = true;
      }
      if (source.covers(from, to))
        sing([&](double x) { return source.inside(x); });
      else
        sing([&](double x) { return source(x); });
    }
    voiced[k] = finite_or_zero(v);
    noise[k] = finite_or_zero(n * breath.presence);
    if (++bend_offset == bend_step) {
      bend_offset = 0;
      ++bend_index;
      bend_here = bend_next;
      bend_next = entry(bend, bend_index + 1);
    }
  }
  std::fill(voiced.begin() + static_cast<std::ptrdiff_t>(k), voiced.end(), 0.0);
  std::fill(noise.begin() + static_cast<std::ptrdiff_t>(k), noise.end(), 0.0);
}

}  // namespace resampler
