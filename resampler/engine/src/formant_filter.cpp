// The formant filter in four stages per correction: the source envelope,
// the output envelope, the correction from their ratio, and the shaping of
// the note frame by frame (SpectralShaper). The plain algorithm would take
// the envelopes over fixed widths and give each frame its own level; these
// are the places where this filter does otherwise, why, and what pins each:
//
// - Level window, below the sample under about 86 Hz (a period longer than
//   the 512-sample hop): a frame keeps the sum of magnitudes of the frames
//   within a period on either side, raised-cosine weighted, not its own
//   alone. Single-frame gains beat against the pitch when one frame holds a
//   glottal pulse and the next none. Pinned by
//   FormantFilter.ANoteTwoOctavesBelowItsSampleKeepsItsLevelSteadyPeriodByPeriod
//   and SpectralShaper.FactorsPerFrameMatchAPlainOverlapAdd (the reach).
// - 30 dB cap, below the sample: no bin is raised by more than 30 dB. The
//   squeezed note is empty between its harmonics and above its band; without
//   breath the ratio raised the resampling leftovers there by up to 90 dB,
//   which rang at the onset (setting the peak the note is normalised to) and
//   sang two octaves down an octave low. Pinned by the B0 rows of
//   NoteRange.SingsCleanlyFromTwoOctavesBelowToTwoAbove.
// - Widened smoothing: below about 172 Hz the correction is smoothed over
//   neighbouring bins in logarithms (finer detail has an impulse response a
//   period long, which the frames wrap to half a period: an octave low), and
//   below the sample that reach widens by the octaves under it, at most
//   threefold. Pinned by
//   FormantFilter.BelowFortyThreeHertzTheCorrectionIsSmoothedAlikeAtEveryPitch
//   and by the g-10 and B0 rows two octaves down in NoteRange.
// - Near-silent working scale: a frame whose factors all lie under 2^-20 is
//   shaped at a power of two just under 1 and scaled back by its gain, so
//   the rounding of the frame sharing its transform is not raised with the
//   kept level (this made the program and the library differ by one LSB).
//   Pinned by SpectralShaper.AFrameCorrectedAlmostToSilenceGetsItsOwnLevelBack.
//
// Smaller ones: at low pitches both spectra are averaged over the frames
// within a period, so that the envelopes do not follow where the pulses fall
// in a frame; the source envelope is smoothed over at least the note's
// harmonic spacing; the noise the first mix put into the note is never
// raised (SpectralShaper.NoiseInTheInputIsNeverRaised); the shelf treats the
// mirrored bins like their positive twins, so the result stays real
// (FormantFilter.ShelfLowersTheVoicedHighsAndTheBreathLows); and the note's
// last partial hop goes through one more, zero-padded frame
// (NoteRange.ANoteCutOffWhileTheVoiceSingsEndsAtItsBodysLevel).

#include "resampler/formant_filter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>

#include "resampler/wave_io.h"

namespace resampler {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr int32_t kHalf = kFilterSize / 2;

// Averaging domains of the envelopes (option s): power, logarithm, magnitude.
enum class Domain { magnitude, power, log };

Domain domain_of(int32_t digit) {
  return digit == 1 ? Domain::power : digit == 2 ? Domain::log : Domain::magnitude;
}

// Magnitudes of zero would give an infinite logarithm.
constexpr double kLogFloor = 1e-12;

double to_domain(Domain d, double v) {
  switch (d) {
    case Domain::power: return v * v;
    case Domain::log: return std::log(std::max(v, kLogFloor));
    default: return v;
  }
}

double from_domain(Domain d, double v) {
  switch (d) {
    case Domain::power: return std::sqrt(std::max(v, 0.0));
    case Domain::log: return std::exp(v);
    default: return v;
  }
}

// Each value where `present` is not 0 taken into the domain, over the
// filter's bins.
void to_domain_where_present(Domain d, double* values, const double* present) {
  switch (d) {
    case Domain::power:
      for (int32_t k = 0; k < kFilterSize; ++k)
        if (present[k] != 0.0) values[k] = to_domain(Domain::power, values[k]);
      break;
    case Domain::log:
      for (int32_t k = 0; k < kFilterSize; ++k)
        if (present[k] != 0.0) values[k] = to_domain(Domain::log, values[k]);
      break;
    default:
      break;
  }
}

// The envelope from the weighted sums and the sums of their weights: each
// sum over its weights, back from the domain; `none` where no weight is.
void envelope_from_sums(Domain d, double* sums, const double* weights, double none) {
  for (int32_t k = 0; k < kFilterSize; ++k) sums[k] = weights[k] > 0.0 ? sums[k] / weights[k] : none;
  switch (d) {
    case Domain::power:
      for (int32_t k = 0; k < kFilterSize; ++k)
        if (weights[k] > 0.0) sums[k] = from_domain(Domain::power, sums[k]);
      break;
    case Domain::log:
      for (int32_t k = 0; k < kFilterSize; ++k)
        if (weights[k] > 0.0) sums[k] = from_domain(Domain::log, sums[k]);
      break;
    default:
      break;
  }
}

double entry(const std::vector<double>& values, int64_t i) {
  if (values.empty()) return 0.0;
  return values[static_cast<size_t>(
      std::clamp<int64_t>(i, 0, static_cast<int64_t>(values.size()) - 1))];
}

// The raised-cosine weight (1 + cos(pi x / width)) / 2 of every smoothing
// and averaging here: 1 at x = 0, falling to 0 at x = width.
double raised_cosine(double x, double width) { return (1.0 + std::cos(kPi * x / width)) / 2.0; }

// Weights raised_cosine(j, width) for j = 0 .. reach.
void cosine_weights(std::vector<double>& out, double width, int32_t reach) {
  out.resize(static_cast<size_t>(reach) + 1);
  for (int32_t j = 0; j <= reach; ++j) out[j] = width > 0.0 ? raised_cosine(j, width) : 1.0;
}

// Bins reach at most the whole transform on either side.
int32_t reach_of(double width) {
  if (!(width > 0.0)) return 0;
  return static_cast<int32_t>(std::min(std::floor(width), static_cast<double>(kFilterSize)));
}

// The frequency a bin stands for: bins above the middle are the mirrored
// negative frequencies, so the shelf treats bin 1024 - k like bin k and the
// filtered signal stays real.
int32_t frequency_bin(int32_t k) { return k <= kHalf ? k : kFilterSize - k; }

// At low pitches a 1024-sample frame holds less than two periods, and its
// spectrum depends on where the glottal pulses fall in it. The spectra are
// then averaged over the frames that lie within one period on either side
// (at most this many), so that the envelopes do not change from frame to
// frame with the pulses' positions.
constexpr int32_t kMostPeriodFrames = 16;

int32_t frames_in_period(double period) {
  if (!(period > 0.0)) return 0;
  return static_cast<int32_t>(std::min(std::floor(period / kHalf), static_cast<double>(kMostPeriodFrames)));
}

// Below about 172 Hz (harmonics closer than 4 bins) the correction is
// smoothed over neighbouring bins, in logarithms, up to 10 bins on either side
// at 43 Hz and below. A correction with finer detail than that has an impulse
// response as long as the note's period, and the 1024-sample frames wrap it
// around: echoes a period away land half a period away and sound an octave
// below the note. Below the sample the source envelope still holds detail as
// fine as the sample's own harmonic spacing, several of the note's harmonics
// wide, and without its breath (flag B0) or with a gender factor such a note
// can still sound an octave low; there the reach widens by the octaves the
// note lies under the sample (at most threefold, two octaves down).
constexpr double kSmoothedBelow = 4.0, kFullySmoothedBelow = 1.0;
constexpr int32_t kCorrectionReach = 10;

// Below the sample the resampled note is empty where the sample's band and
// the gaps between its harmonics were squeezed together: above the squeezed
// band and between harmonics it holds only what resampling left there and
// the step of the note's onset. Without breath (flag B0) nothing else fills
// those bins, and the envelopes' ratio raises them by up to 90 dB: the ring
// of the onset then sets the peak the note is normalised to, and the raised
// residue blurs the pitch, at two octaves down an octave low. No bin of such
// a note is raised by more than 30 dB; with the breath the ratio seldom
// reaches that, so the bound changes such notes by a few tenths of a dB.
constexpr double kMostRaiseBelowSample = 31.622776601683793;  // 10^(30 / 20)

int32_t correction_reach(double harmonic_bins, double octaves_below) {
  if (!(harmonic_bins < kSmoothedBelow)) return 0;
  const double share = std::min((kSmoothedBelow - harmonic_bins) / (kSmoothedBelow - kFullySmoothedBelow), 1.0);
  const double widen = 1.0 + std::clamp(octaves_below, 0.0, 2.0);
  return static_cast<int32_t>(std::lround(kCorrectionReach * share * widen));
}

// Smooths the positive values over `reach` bins on either side (circularly,
// as the bins of a transform) with raised-cosine weights, averaging their
// logarithms. NaN values stay NaN and count as 1.
void smooth_in_logarithms(std::vector<double>& values, std::vector<double>& logs, std::vector<double>& weights,
                          int32_t reach) {
  if (reach <= 0) return;
  weights.resize(static_cast<size_t>(reach) + 1);
  double total = 0.0;
  for (int32_t j = 0; j <= reach; ++j) {
    weights[j] = raised_cosine(j, reach + 1);
    total += j == 0 ? weights[j] : 2.0 * weights[j];
  }
  const auto n = static_cast<int32_t>(values.size());
  logs.resize(values.size());
  for (int32_t k = 0; k < n; ++k) logs[k] = std::isnan(values[k]) ? 0.0 : std::log(std::max(values[k], kLogFloor));
  for (int32_t k = 0; k < n; ++k) {
    if (std::isnan(values[k])) continue;
    double sum = weights[0] * logs[k];
    for (int32_t j = 1; j <= reach; ++j) sum += weights[j] * (logs[(k + j) % n] + logs[(k - j + n) % n]);
    values[k] = std::exp(sum / total);
  }
}

int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

SpectralShaper::SpectralShaper(const FftObject& fft, std::span<const double> input, bool renormalise,
                               std::span<const double> noise)
    : fft_(fft),
      input_(input),
      renormalise_(renormalise),
      noise_(noise.size() == input.size() ? noise : std::span<const double>{}) {
  held_->resize(static_cast<size_t>(kFirstHeldSlots) * kFilterSize);
  result_->resize(input.size());
  target_ = result_->data();
  for (int32_t k = 0; k < kFilterSize; ++k) window_[k] = std::sin((k + 0.5) * kPi / kFilterSize);
}

SpectralShaper::SpectralShaper(const FftObject& fft, std::vector<double>& signal, size_t keep, bool renormalise,
                               std::span<const double> noise)
    : fft_(fft),
      input_(signal),
      renormalise_(renormalise),
      noise_(noise.size() == signal.size() ? noise : std::span<const double>{}),
      target_(signal.data()),
      in_place_(true) {
  held_->resize(static_cast<size_t>(kFirstHeldSlots) * kFilterSize);
  kept_->resize((keep + kFilterHop - 1) / kFilterHop * kFilterHop);
  for (int32_t k = 0; k < kFilterSize; ++k) window_[k] = std::sin((k + 0.5) * kPi / kFilterSize);
}

void SpectralShaper::unshaped(int64_t start, int32_t count, double* out) const {
  const auto size = static_cast<int64_t>(input_.size());
  const auto kept = static_cast<int64_t>(kept_->size());
  const int64_t end = start + count;
  // Zeros before the signal, the values kept, the input not yet replaced,
  // zeros after the signal.
  const int64_t first = std::clamp<int64_t>(0, start, end);
  const int64_t input_from = std::clamp<int64_t>(in_place_ ? replaced_ : 0, first, end);
  const int64_t input_to = std::clamp<int64_t>(size, input_from, end);
  assert(first == input_from || first >= replaced_ - kept);
  std::fill(out, out + (first - start), 0.0);
  for (int64_t i = first; i < input_from;) {
    const int64_t slot = i % kept;
    const int64_t run = std::min(input_from - i, kept - slot);
    std::copy_n(kept_->data() + slot, run, out + (i - start));
    i += run;
  }
  std::copy(input_.begin() + input_from, input_.begin() + input_to, out + (input_from - start));
  std::fill(out + (input_to - start), out + count, 0.0);
}

namespace {

// Value i of a signal: 0 outside it.
double value_at(std::span<const double> x, int64_t i) {
  return (i >= 0 && i < static_cast<int64_t>(x.size())) ? x[static_cast<size_t>(i)] : 0.0;
}

}  // namespace

double SpectralShaper::input_at(int64_t i) const { return value_at(input_, i); }
double SpectralShaper::noise_at(int64_t i) const { return value_at(noise_, i); }

void SpectralShaper::synthesise(int64_t m, const double* factors, int32_t level_reach) {
  while (next_ <= m) {
    const int64_t frame = next_++;
    if (!pending_) {
      // Kept until the next frame, so that the two share one transform.
      pending_ = true;
      pending_frame_ = frame;
      pending_reach_ = level_reach;
      std::copy(factors, factors + kFilterSize, pending_factors_.begin());
    } else {
      pending_ = false;
      frame_pair(pending_frame_, pending_factors_.data(), factors, pending_reach_, level_reach);
    }
  }
}

void SpectralShaper::finish(const double* factors, int32_t level_reach) {
  if (!input_.empty()) synthesise(static_cast<int64_t>(input_.size() - 1) / kFilterHop + 1, factors, level_reach);
  if (pending_) {
    pending_ = false;
    frame_pair(pending_frame_, pending_factors_.data(), nullptr, pending_reach_, 0);
  }
  release_frames(true);
}

double SpectralShaper::working_scale(const double* factors) const {
  if (!renormalise_) return 1.0;
  const double largest = *std::max_element(factors, factors + kFilterSize);
  if (!(largest > 0.0 && largest < kLeastWorkingFactor)) return 1.0;
  int exponent = 0;
  std::frexp(largest, &exponent);
  return std::ldexp(1.0, -exponent);
}

void SpectralShaper::hold_frame(int64_t m, const double* frame, double before, double after, int32_t reach,
                                double scale) {
  before_.push_back(before);
  after_.push_back(after / scale);
  reach_.push_back(renormalise_ ? std::clamp(reach, 0, kMostLevelFrames) : 0);
  make_room(m);
  std::copy(frame, frame + kFilterSize, held_frame(m));
  held_scale_[static_cast<size_t>(m % kHeldSlots)] = scale;
  release_frames(false);
}

double* SpectralShaper::held_frame(int64_t m) {
  const auto slots = static_cast<int64_t>(held_->size() / kFilterSize);
  return held_->data() + (m % slots) * kFilterSize;
}

void SpectralShaper::make_room(int64_t m) {
  const auto slots = static_cast<int64_t>(held_->size() / kFilterSize);
  if (m - first_held_ < slots) return;
  const int64_t grown = std::min<int64_t>(std::max(2 * slots, m - first_held_ + 1), kHeldSlots);
  const std::vector<double> frames(*held_);
  held_->resize(static_cast<size_t>(grown) * kFilterSize);
  for (int64_t f = first_held_; f < m; ++f)
    std::copy_n(frames.data() + (f % slots) * kFilterSize, kFilterSize, held_frame(f));
}

void SpectralShaper::release_frames(bool all) {
  const auto given = static_cast<int64_t>(before_.size());
  while (first_held_ < given) {
    const int64_t m = first_held_;
    const int32_t reach = reach_[static_cast<size_t>(m)];
    if (!all && m + reach >= given) break;
    double gain = 1.0;
    if (renormalise_) {
      double before = 0.0, after = 0.0;
      for (int64_t i = std::max<int64_t>(0, m - reach); i <= std::min(given - 1, m + reach); ++i) {
        const double w = raised_cosine(static_cast<double>(i - m), reach + 1);
        before += w * before_[static_cast<size_t>(i)];
        after += w * after_[static_cast<size_t>(i)];
      }
      if (after != 0.0) gain = before / after;
    }
    add_frame((m - 1) * kFilterHop, held_frame(m),
              gain / held_scale_[static_cast<size_t>(m % kHeldSlots)]);
    ++first_held_;
  }
}

// Frames m and m + 1 (without `second`, frame m alone) in one complex
// transform: frame m as the real part, frame m + 1 as the imaginary part.
// Only the real part of a frame's inverse transform is kept, which equals
// scaling bins k and 1024 - k by the mean of their two factors; with those
// symmetric factors both frames come back apart from one inverse transform.
void SpectralShaper::frame_pair(int64_t m, const double* first, const double* second, int32_t first_reach,
                                int32_t second_reach) {
  if (!noise_.empty()) {
    frame_pair_with_noise(m, first, second, first_reach, second_reach);
    return;
  }
  const int64_t start = (m - 1) * kFilterHop;
  for (int32_t i = 0; i < kFilterSize; ++i) {
    re_[i] = input_at(start + i) * window_[i];
    im_[i] = second ? input_at(start + kFilterHop + i) * window_[i] : 0.0;
  }
  fft_transform(fft_, false, re_.data(), im_.data());
  const double scale[2] = {working_scale(first), second ? working_scale(second) : 1.0};
  double before[2] = {0.0, 0.0}, after[2] = {0.0, 0.0};
  for (int32_t k = 0; k < kFilterSize; ++k) {
    const int32_t mk = (kFilterSize - k) & (kFilterSize - 1);
    // The two frames' bins.
    const double ar = 0.5 * (re_[k] + re_[mk]), ai = 0.5 * (im_[k] - im_[mk]);
    const double br = 0.5 * (im_[k] + im_[mk]), bi = -0.5 * (re_[k] - re_[mk]);
    const double fa = 0.5 * (first[k] + first[mk]) * scale[0];
    const double fb = second ? 0.5 * (second[k] + second[mk]) * scale[1] : 0.0;
    if (renormalise_) {
      const double magnitude_a = std::sqrt(ar * ar + ai * ai);
      const double magnitude_b = std::sqrt(br * br + bi * bi);
      before[0] += magnitude_a;
      after[0] += magnitude_a * fa;
      before[1] += magnitude_b;
      after[1] += magnitude_b * fb;
    }
    work_re_[k] = ar * fa - bi * fb;
    work_im_[k] = ai * fa + br * fb;
  }
  fft_transform(fft_, true, work_re_.data(), work_im_.data());
  hold_frame(m, work_re_.data(), before[0], after[0], first_reach, scale[0]);
  if (second) hold_frame(m + 1, work_im_.data(), before[1], after[1], second_reach, scale[1]);
}

void SpectralShaper::load_frame(int64_t m, double* re, double* im) const {
  const int64_t start = (m - 1) * kFilterHop;
  for (int32_t i = 0; i < kFilterSize; ++i) {
    re[i] = input_at(start + i) * window_[i];
    im[i] = noise_at(start + i) * window_[i];
  }
}

// With the noise part known: each frame is transformed together with its
// noise (one as the real part, one as the imaginary part). A bin of the
// signal X with noise N becomes c X - max(c - 1, 0) N: scaled by c, except
// that the noise in it is raised by no more than 1. The two frames' results
// share one inverse transform.
void SpectralShaper::frame_pair_with_noise(int64_t m, const double* first, const double* second,
                                           int32_t first_reach, int32_t second_reach) {
  const double scale[2] = {working_scale(first), second ? working_scale(second) : 1.0};
  double before[2] = {0.0, 0.0}, after[2] = {0.0, 0.0};
  auto shape = [&](int32_t which, const double* factors, const double* re, const double* im,
                   double* out_re, double* out_im) {
    for (int32_t k = 0; k < kFilterSize; ++k) {
      const int32_t mk = (kFilterSize - k) & (kFilterSize - 1);
      const double xr = 0.5 * (re[k] + re[mk]), xi = 0.5 * (im[k] - im[mk]);
      const double nr = 0.5 * (im[k] + im[mk]), ni = -0.5 * (re[k] - re[mk]);
      const double c = 0.5 * (factors[k] + factors[mk]);
      const double raise = c > 1.0 ? c - 1.0 : 0.0;
      const double yr = (c * xr - raise * nr) * scale[which], yi = (c * xi - raise * ni) * scale[which];
      if (renormalise_) {
        before[which] += std::sqrt(xr * xr + xi * xi);
        after[which] += std::sqrt(yr * yr + yi * yi);
      }
      out_re[k] = yr;
      out_im[k] = yi;
    }
  };
  load_frame(m, re_.data(), im_.data());
  fft_transform(fft_, false, re_.data(), im_.data());
  shape(0, first, re_.data(), im_.data(), work_re_.data(), work_im_.data());
  if (second) {
    load_frame(m + 1, re_.data(), im_.data());
    fft_transform(fft_, false, re_.data(), im_.data());
    shape(1, second, re_.data(), im_.data(), next_re_.data(), next_im_.data());
    // Frame m + 1 joins as the imaginary part: Y0 + i Y1.
    for (int32_t k = 0; k < kFilterSize; ++k) {
      const double r = work_re_[k] - next_im_[k];
      const double i = work_im_[k] + next_re_[k];
      work_re_[k] = r;
      work_im_[k] = i;
    }
  }
  fft_transform(fft_, true, work_re_.data(), work_im_.data());
  hold_frame(m, work_re_.data(), before[0], after[0], first_reach, scale[0]);
  if (second) hold_frame(m + 1, work_im_.data(), before[1], after[1], second_reach, scale[1]);
}

void SpectralShaper::add_frame(int64_t start, const double* frame, double gain) {
  const auto size = static_cast<int64_t>(input_.size());
  // The values this hop replaces are kept first. Frames start on a multiple
  // of the hop and kept_ holds a multiple of it, so their slots do not wrap.
  const auto kept = static_cast<int64_t>(kept_->size());
  const int64_t from = std::max<int64_t>(start, 0), to = std::min<int64_t>(start + kFilterHop, size);
  if (in_place_ && kept > 0 && from < to) std::copy(target_ + from, target_ + to, kept_->data() + from % kept);
  for (int32_t k = 0; k < kFilterHop; ++k) {
    const int64_t pos = start + k;
    if (pos >= 0 && pos < size) target_[pos] = frame[k] * window_[k] * gain + overlap_[k];
    overlap_[k] = frame[kFilterHop + k] * window_[kFilterHop + k] * gain;
  }
  replaced_ = std::clamp<int64_t>(start + kFilterHop, 0, size);
}

namespace {

// One call of the filter: its options and tables, the spectra and envelopes
// of the current correction, and what is kept from one correction to the
// next while the scale and the widths stay.
class FilterRun {
 public:
  FilterRun(const FormantFilterInput& in, const FftObject& fft);
  void run();

 private:
  // The pitches one correction works with, in Hz and as smoothing widths in
  // bins: the source's (with the gender factor) and the note's.
  struct Pitches {
    double source, source_width, note, note_width;
  };
  // The source position of output sample `pos`, truncated.
  int64_t source_position(int64_t pos) const;
  Pitches pitches_at(int64_t pos, int64_t q) const;
  // A new correction for output sample `pos` at source position `q`.
  void correct_at(int64_t pos, int64_t q);
  void shape_voiced();
  // How many of the values the voiced shaper replaced the output spectra
  // may still read.
  size_t unshaped_reach() const;
  void gather_spectra(int64_t pos, int64_t q, const Pitches& p);
  void source_envelope(const Pitches& p);
  void output_envelope(double note_width);
  void correction_from_envelopes(const Pitches& p, double z);
  // The breath signal gets the inverse shelf only.
  void shape_breath() const;

  struct AnalysisFrame {
    bool source;    // a frame of the source, else of the output
    int64_t start;  // its first sample
    double weight;
  };
  // Bins with room for the widest smoothing on both sides.
  static constexpr int32_t kPad = kFilterSize;

  const FormantFilterInput& in_;
  const FftObject& fft_;
  std::vector<double>& voiced_;
  // The voiced signal's shaper while it runs.
  const SpectralShaper* shaper_ = nullptr;
  const int64_t out_len_;
  const FilterOptions opt_;
  int32_t opt1_ = 0, opt2_ = 0;
  Domain source_domain_, output_domain_;
  int32_t split_bin_ = 0;
  std::array<double, kFilterSize> hann_{};
  std::array<double, kHalf + 1> ramp_{};
  // Narrowing of the output envelope towards high bins (option r).
  std::vector<double> narrowing_;
  double stretch_ = 1.0, half_width_ = 1.0, rate_ratio_ = 1.0;
  bool by_output_ = false;
  int64_t bend_step_ = 1;
  std::span<const int16_t> source_;

  std::vector<double> correction_, previous_, factors_;
  std::vector<double> ratio_, log_ratio_, correction_weights_;
  std::vector<int32_t> source_bin_, output_reach_at_;
  std::vector<double> source_fraction_, source_norm_, output_norm_;
  std::vector<double> source_smoothed_, output_smoothed_;
  bool have_mask_ = false, have_source_norms_ = false, have_output_norms_ = false;
  double mask_scale_ = 0.0, norms_source_width_ = 0.0, norms_wt_ = 0.0;
  std::vector<double> source_env_, output_env_;
  int32_t source_count_ = 1;
  double output_count_ = 1.0;
  std::vector<double> padded_src_, padded_src_present_, padded_out_, padded_out_present_;
  std::vector<double> src_weights_, out_weights_;
  std::array<double, kFilterSize> re_{}, im_{};
  std::vector<AnalysisFrame> analysis_;
  double gen_ = 1.0;
  // Frames on either side whose sums of magnitudes a frame keeps together.
  int32_t level_reach_ = 0;
};

FilterRun::FilterRun(const FormantFilterInput& in, const FftObject& fft)
    : in_(in),
      fft_(fft),
      voiced_(*in.voiced),
      out_len_(static_cast<int64_t>(in.voiced->size())),
      opt_(filter_options(in.flags)),
      source_domain_(domain_of(opt_.s_source)),
      output_domain_(domain_of(opt_.s_output)),
      narrowing_(kFilterSize),
      correction_(kFilterSize, 1.0),
      previous_(kFilterSize, 1.0),
      factors_(kFilterSize, 1.0),
      ratio_(kFilterSize),
      log_ratio_(kFilterSize),
      source_bin_(kFilterSize, -1),
      output_reach_at_(kFilterSize, 0),
      source_fraction_(kFilterSize, 0.0),
      source_norm_(kFilterSize),
      output_norm_(kFilterSize),
      source_smoothed_(kFilterSize),
      output_smoothed_(kFilterSize),
      source_env_(kFilterSize),
      output_env_(kFilterSize),
      padded_src_(kFilterSize + 2 * kPad),
      padded_src_present_(kFilterSize + 2 * kPad),
      padded_out_(kFilterSize + 2 * kPad, 0.0),
      padded_out_present_(kFilterSize + 2 * kPad, 0.0),
      gen_(in.gen) {
  if (opt_.has_x && in.log) std::fprintf(in.log, "opt_x=%lf\n", opt_.x_exponent);
  // Option w is two digits: its tens average source frames on each side, its
  // units widen the output-side averaging.
  opt1_ = std::clamp(opt_.w_source, 0, 9);
  opt2_ = std::clamp(opt_.w_output, 0, 9);
  if (opt_.has_w && in.log) std::fprintf(in.log, "opt1=%d opt2=%d", opt1_, opt2_);
  split_bin_ = static_cast<int32_t>(opt_.u);
  if (in.log) std::fputs("フィルタ中", in.log);

  for (int32_t k = 0; k < kFilterSize; ++k) hann_[k] = 0.5 - 0.5 * std::cos((k + 0.5) * 2.0 * kPi / kFilterSize);
  for (int32_t k = 0; k <= kHalf; ++k) ramp_[k] = k < 128 ? 0.5 - 0.5 * std::cos(k * 2.0 * kPi / 256.0) : 1.0;
  for (int32_t k = 0; k < kFilterSize; ++k)
    narrowing_[k] = ((1.0 - opt_.r) * std::cos(kPi * k / 256.0) + opt_.r + 1.0) / 2.0;

  // Source samples per output sample after the fixed part. The output-side
  // averaging spans about one source frame: K = opt2 + 1 / stretch frames on
  // each side (1 / stretch counts as 1 when the stretch is not a positive
  // number). Frames wholly outside the signal are zero: they are counted but
  // not transformed, so a note stretched from almost nothing stays cheap.
  stretch_ = (static_cast<double>(in.used) - in.fixed) / (static_cast<double>(out_len_) - in.consonant_out);
  const double widen = (std::isfinite(stretch_) && stretch_ > 0.0) ? 1.0 / stretch_ : 1.0;
  half_width_ = std::min(opt2_ + widen, 1e15);  // K

  rate_ratio_ = static_cast<double>(kOutputRate) / in.source_rate;
  by_output_ = in.plan->mode != BendMode::legacy;
  bend_step_ = std::max<int32_t>(in.plan->step, 1);
  const auto frames = static_cast<int64_t>(in.samples.size()) / std::max(in.channels, 1);
  source_ = in.samples.subspan(0, static_cast<size_t>(frames * std::max(in.channels, 1)));
  std::fill(padded_out_present_.begin() + kPad, padded_out_present_.begin() + kPad + kFilterSize, 1.0);
}

int64_t FilterRun::source_position(int64_t pos) const {
  const double c = static_cast<double>(pos) < in_.consonant_out
                       ? pos * in_.consonant_step + in_.offset
                       : (pos - in_.consonant_out) * stretch_ + in_.offset + in_.fixed;
  const double c_limited = std::isfinite(c) ? std::clamp(c, -1e15, 1e15) : 0.0;
  return static_cast<int64_t>(std::trunc(c_limited));
}

void FilterRun::run() {
  shape_voiced();
  shape_breath();
}

size_t FilterRun::unshaped_reach() const {
  // The output frames of a correction at sample pos start no earlier than
  // pos - kHalf * trunc(reach), with reach at most the larger of half_width_
  // and a period's frames; the shaper has replaced no value from pos on.
  const double frames = std::floor(std::max(half_width_, static_cast<double>(kMostPeriodFrames))) + 1.0;
  const double most = std::ceil(static_cast<double>(out_len_) / kFilterHop) * kFilterHop;
  return static_cast<size_t>(std::min(frames * kHalf, most));
}

void FilterRun::shape_voiced() {
  // Shaped in place: the output spectra read the values before shaping,
  // which the shaper keeps as far back as they reach.
  SpectralShaper voiced_shaper(fft_, voiced_, unshaped_reach(), true, in_.mixed_noise);
  shaper_ = &voiced_shaper;
  bool have_source_frame = false;
  int64_t last_source_frame = 0, last_output_frame = -1, last_printed = -1;
  for (int64_t pos = 0; pos < out_len_; ++pos) {
    const int64_t q = source_position(pos);
    const int64_t source_frame = q / kHalf;
    const int64_t source_offset = q % kHalf;
    const int64_t output_frame = pos / kFilterHop;
    if (output_frame != last_printed) {
      last_printed = output_frame;
      if (output_frame % 10 == 0 && in_.log)
        std::fprintf(in_.log, "%lld->%lld \r", static_cast<long long>(source_frame),
                     static_cast<long long>(output_frame));
    }
    if (!have_source_frame || source_frame != last_source_frame) {
      have_source_frame = true;
      last_source_frame = source_frame;
      correct_at(pos, q);
    }
    // A new output frame is synthesised with the corrections crossfaded over
    // the first 128 samples of the source frame.
    if (output_frame != last_output_frame) {
      last_output_frame = output_frame;
      const double lambda = ramp_[static_cast<size_t>(std::clamp<int64_t>(source_offset, 0, kHalf))];
      for (int32_t k = 0; k < kFilterSize; ++k)
        factors_[k] = correction_[k] * lambda + previous_[k] * (1.0 - lambda);
      voiced_shaper.synthesise(output_frame, factors_.data(), level_reach_);
    }
  }
  // The frame after the last one completes the overlap-add up to the end of
  // the note, so the last part of the signal is filtered like the rest.
  voiced_shaper.finish(factors_.data(), level_reach_);
  shaper_ = nullptr;
}

FilterRun::Pitches FilterRun::pitches_at(int64_t pos, int64_t q) const {
  // The source's pitch from the frequency table, as smoothing width in
  // source bins, with the gender factor of the previous correction (the
  // curve is read after it).
  const std::vector<double>& f0 = in_.table->freq;
  const double average = in_.table->average;
  const int64_t j = q / kFrameSize;
  const double qq = static_cast<double>(std::clamp<int64_t>(q % kFrameSize, 0, kFrameSize));
  auto usable = [&](double v) { return v <= 55.0 ? average : v; };
  const double fa = usable(entry(f0, j)), fb = usable(entry(f0, j + 1));
  Pitches p{};
  p.source = fa + (fb - fa) * qq / kFrameSize;
  p.source_width = p.source * kFilterSize / in_.source_rate / gen_;
  // The note's pitch from the bend, as smoothing width in output bins.
  const std::vector<double>& bend = *in_.bend;
  if (by_output_) {
    const int64_t idx = pos / bend_step_;
    const double m = static_cast<double>(pos % bend_step_);
    p.note = entry(bend, idx) + (entry(bend, idx + 1) - entry(bend, idx)) * m / bend_step_;
  } else {
    p.note = entry(bend, j) + (entry(bend, j + 1) - entry(bend, j)) * qq / bend_step_;
  }
  p.note_width = std::fabs(p.note) * kFilterSize / kOutputRate;
  return p;
}

void FilterRun::correct_at(int64_t pos, int64_t q) {
  const Pitches p = pitches_at(pos, q);
  // Each frame keeps its sum of magnitudes. Where a period is longer than
  // the hop, one frame may hold a glottal pulse and the next none, and
  // gains that follow single frames would beat against the pitch; below the
  // sample the frames within a period on either side then keep their sum
  // together.
  level_reach_ = std::fabs(p.note) < p.source ? frames_in_period(kOutputRate / std::fabs(p.note)) : 0;
  // The curves at this sample.
  double z = 1.0;
  if (in_.eqzparams != nullptr) z = in_.eqzparams->value_at(pos);
  if (in_.gfactors) gen_ = in_.gfactors->value_at(pos);

  previous_ = correction_;
  gather_spectra(pos, q, p);
  source_envelope(p);
  output_envelope(p.note_width);
  correction_from_envelopes(p, z);
}

// The source spectrum, averaged over the frames within opt1 (or a period of
// the source) on either side, and the output spectrum, weighted over the
// frames around this sample. The frames are real, so they are transformed
// two at a time (one as the real part, one as the imaginary part) and their
// magnitudes separated.
void FilterRun::gather_spectra(int64_t pos, int64_t q, const Pitches& p) {
  std::fill(source_env_.begin(), source_env_.end(), 0.0);
  std::fill(output_env_.begin(), output_env_.end(), 0.0);
  analysis_.clear();
  const int32_t source_reach = std::max(opt1_, frames_in_period(in_.source_rate / p.source));
  for (int32_t i = -source_reach; i <= source_reach; ++i)
    analysis_.push_back({true, q + int64_t{kHalf} * i - kHalf, 1.0});
  source_count_ = 2 * source_reach + 1;
  const double output_reach =
      std::max(half_width_, static_cast<double>(frames_in_period(kOutputRate / std::fabs(p.note))));
  const auto first_frame = static_cast<int64_t>(-std::trunc(output_reach));
  const auto last_frame = static_cast<int64_t>(std::floor(output_reach));
  output_count_ = static_cast<double>(last_frame - first_frame + 1);
  // Frames i whose 1024 values [pos + 512 i, pos + 512 i + 1024) meet the signal.
  const int64_t from = std::max(first_frame, floor_div(-pos - kFilterSize, kHalf) + 1);
  const int64_t to = std::min(last_frame, floor_div(out_len_ - 1 - pos, kHalf));
  for (int64_t i = from; i <= to; ++i)
    analysis_.push_back({false, pos + int64_t{kHalf} * i, raised_cosine(static_cast<double>(i), output_reach + 1.0)});
  auto fill = [&](const AnalysisFrame& frame, double* dst) {
    if (frame.source) {
      samples_to_double(dst, source_, frame.start, kFilterSize, in_.channels);
      for (int32_t k = 0; k < kFilterSize; ++k) dst[k] *= hann_[k];
    } else {
      shaper_->unshaped(frame.start, kFilterSize, dst);
      for (int32_t k = 0; k < kFilterSize; ++k) dst[k] *= hann_[k];
    }
  };
  auto add = [&](const AnalysisFrame& frame, int32_t k, double magnitude) {
    if (frame.source)
      source_env_[k] += magnitude / kFilterSize;
    else
      output_env_[k] += frame.weight * magnitude / kFilterSize;
  };
  for (size_t f = 0; f < analysis_.size(); f += 2) {
    const bool pair = f + 1 < analysis_.size();
    fill(analysis_[f], re_.data());
    if (pair)
      fill(analysis_[f + 1], im_.data());
    else
      std::fill(im_.begin(), im_.end(), 0.0);
    fft_transform(fft_, false, re_.data(), im_.data());
    for (int32_t k = 0; k < kFilterSize; ++k) {
      const int32_t m = (kFilterSize - k) & (kFilterSize - 1);
      const double sr = re_[k] + re_[m], si = im_[k] - im_[m];
      const double dr = re_[k] - re_[m], di = im_[k] + im_[m];
      add(analysis_[f], k, 0.5 * std::sqrt(sr * sr + si * si));
      if (pair) add(analysis_[f + 1], k, 0.5 * std::sqrt(dr * dr + di * di));
    }
  }
}

// The source spectrum read at bins scaled by the rate ratio and the gender
// factor (the upper half mirrored), then smoothed over the source's harmonic
// spacing, and at least the note's. The smoothing sums run over padded
// copies (zero value and zero presence outside the bins, and where a scaled
// position has no source bin), so their inner loops have no tests.
void FilterRun::source_envelope(const Pitches& p) {
  const double scale = rate_ratio_ * gen_;
  if (!have_mask_ || scale != mask_scale_) {
    // Which source bin each bin reads depends on the scale alone.
    have_mask_ = true;
    mask_scale_ = scale;
    have_source_norms_ = false;
    std::fill(padded_src_.begin(), padded_src_.end(), 0.0);
    std::fill(padded_src_present_.begin(), padded_src_present_.end(), 0.0);
    for (int32_t b = 0; b < kFilterSize; ++b) {
      const double at = b < kHalf ? b * scale : kFilterSize - (kFilterSize - b) * scale;
      const bool in_half = b < kHalf ? at <= kHalf : at >= kHalf;
      const double m = std::floor(at);
      source_bin_[b] = -1;
      if (!(in_half && m >= 0.0 && m < kFilterSize)) continue;
      source_bin_[b] = static_cast<int32_t>(m);
      source_fraction_[b] = at - m;
      padded_src_present_[kPad + b] = 1.0;
    }
  }
  for (int32_t b = 0; b < kFilterSize; ++b) {
    const int32_t mi = source_bin_[b];
    if (mi < 0) continue;
    const double t = source_fraction_[b];
    padded_src_[kPad + b] = ((1.0 - t) * source_env_[mi] + t * source_env_[(mi + 1) % kFilterSize]) / source_count_;
  }
  to_domain_where_present(source_domain_, padded_src_.data() + kPad, padded_src_present_.data() + kPad);
  // The note carries the envelope only at its own harmonics: detail finer
  // than their spacing would raise what lies between them.
  const double source_width = std::max(p.source_width, p.note_width);
  const int32_t reach = reach_of(source_width);
  // The weights and their sums at each bin depend only on the width and on
  // which bins are present, so they are kept while those stay.
  if (!have_source_norms_ || source_width != norms_source_width_) {
    have_source_norms_ = true;
    norms_source_width_ = source_width;
    cosine_weights(src_weights_, source_width, reach);
    for (int32_t k = 0; k < kFilterSize; ++k) {
      const double* present = padded_src_present_.data() + kPad + k;
      double weights = src_weights_[0] * present[0];
      for (int32_t jj = 1; jj <= reach; ++jj) weights += src_weights_[jj] * (present[jj] + present[-jj]);
      source_norm_[k] = weights;
    }
  }
  for (int32_t k = 0; k < kFilterSize; ++k) {
    const double* value = padded_src_.data() + kPad + k;
    double sum = src_weights_[0] * value[0];
    for (int32_t jj = 1; jj <= reach; ++jj) sum += src_weights_[jj] * (value[jj] + value[-jj]);
    source_smoothed_[k] = sum;
  }
  envelope_from_sums(source_domain_, source_smoothed_.data(), source_norm_.data(), 0.03);
}

// The output spectrum smoothed over the note's harmonic spacing, narrower
// towards high bins when r' < 1.
void FilterRun::output_envelope(double note_width) {
  for (int32_t b = 0; b < kFilterSize; ++b) padded_out_[kPad + b] = output_env_[b] / output_count_;
  to_domain_where_present(output_domain_, padded_out_.data() + kPad, padded_out_present_.data() + kPad);
  const int32_t full_reach = reach_of(note_width);
  if (!have_output_norms_ || note_width != norms_wt_) {
    have_output_norms_ = true;
    norms_wt_ = note_width;
    cosine_weights(out_weights_, note_width, full_reach);
    for (int32_t k = 0; k < kFilterSize; ++k) {
      int32_t h;
      if (opt_.r >= 1.0) {
        h = full_reach;
      } else if (k >= 256 && k <= 768) {
        h = reach_of(opt_.r * note_width);
      } else {
        h = reach_of(note_width * narrowing_[k]);
      }
      h = std::min(h, full_reach);
      output_reach_at_[k] = h;
      const double* present = padded_out_present_.data() + kPad + k;
      double weights = out_weights_[0] * present[0];
      for (int32_t jj = 1; jj <= h; ++jj) weights += out_weights_[jj] * (present[jj] + present[-jj]);
      output_norm_[k] = weights;
    }
  }
  for (int32_t k = 0; k < kFilterSize; ++k) {
    const double* value = padded_out_.data() + kPad + k;
    const int32_t h = output_reach_at_[k];
    double sum = out_weights_[0] * value[0];
    for (int32_t jj = 1; jj <= h; ++jj) sum += out_weights_[jj] * (value[jj] + value[-jj]);
    output_smoothed_[k] = sum;
  }
  envelope_from_sums(output_domain_, output_smoothed_.data(), output_norm_.data(), 0.0);
}

// The correction: the envelopes' ratio (bounded below the sample, smoothed
// at low pitches), then the shelf, the equaliser and the protected band.
void FilterRun::correction_from_envelopes(const Pitches& p, double z) {
  for (int32_t k = 0; k < kFilterSize; ++k) {
    const double es = source_smoothed_[k], eo = output_smoothed_[k];
    // Where the output envelope is 0 the correction is 1 (marked NaN).
    ratio_[k] = eo == 0.0 ? std::numeric_limits<double>::quiet_NaN() : es / eo;
  }
  if (std::fabs(p.note) < p.source)
    for (double& r : ratio_) r = std::min(r, kMostRaiseBelowSample);  // NaN stays NaN
  smooth_in_logarithms(ratio_, log_ratio_, correction_weights_,
                       correction_reach(p.note_width, std::log2(p.source / std::fabs(p.note))));
  const bool use_z = in_.eqzparams != nullptr;
  for (int32_t k = 0; k < kFilterSize; ++k) {
    double shelf = 1.0;
    if (split_bin_ > 0) {
      const int32_t f = frequency_bin(k);
      shelf = f > split_bin_ ? opt_.v_gain : f == split_bin_ ? (opt_.v_gain + 1.0) / 2.0 : 1.0;
    }
    double eq = in_.eq_gains ? (*in_.eq_gains)[k / 2] : 1.0;
    if (use_z) eq = std::pow(eq, z);
    double e = std::isnan(ratio_[k]) ? 1.0 : eq * ratio_[k] * shelf;
    if ((k <= in_.band || k >= kFilterSize - 1 - in_.band) && e > 1.0) e = 1.0;
    if (!(e > 0.0)) e = 0.0;  // negative, and no number
    if (opt_.has_x) e = std::pow(e, opt_.x_exponent);
    correction_[k] = std::isfinite(e) ? e : 1.0;
  }
}

void FilterRun::shape_breath() const {
  if (split_bin_ <= 0 || in_.noise == nullptr) return;
  std::vector<double> shelf(kFilterSize);
  for (int32_t k = 0; k < kFilterSize; ++k) {
    const int32_t f = frequency_bin(k);
    shelf[k] = f < split_bin_ ? opt_.v_gain : f == split_bin_ ? (opt_.v_gain + 1.0) / 2.0 : 1.0;
  }
  SpectralShaper noise_shaper(fft_, *in_.noise, 0, false);
  noise_shaper.finish(shelf.data());
}

}  // namespace

int32_t formant_filter(const FormantFilterInput& in) {
  FftObject fft;
  if (const int32_t status = fft_init(fft, kFilterSize); status != 0) return status;
  FilterRun(in, fft).run();
  fft_free(fft);
  return 0;
}

}  // namespace resampler
