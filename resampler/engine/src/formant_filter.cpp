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
//   FormantFilter.BelowFortyThreeHertzTheCorrectionIsSmoothedAlikeAtEveryPitch,
//   FormantFilter.BeyondTwoOctavesBelowItsSampleTheCorrectionIsSmoothedNoWider
//   (the bound) and by the g-10 and B0 rows two octaves down in NoteRange.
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

// Magnitudes of zero would give an infinite logarithm: they are taken at
// kLogFloor.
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

// The weighted sum around x[0] that every smoothing here takes:
// weights[0] x[0] + the sum over j = 1 .. reach of weights[j] (x[j] + x[-j]).
double symmetric_sum(const double* weights, int32_t reach, const double* x) {
  double sum = weights[0] * x[0];
  for (int32_t j = 1; j <= reach; ++j) sum += weights[j] * (x[j] + x[-j]);
  return sum;
}

// The frequency a bin stands for: bins above the middle are the mirrored
// negative frequencies, so the shelf treats bin 1024 - k like bin k and the
// filtered signal stays real.
int32_t frequency_bin(int32_t k) { return k <= kHalf ? k : kFilterSize - k; }

// The shelf of option u at bin k: `gain` on one side of the split bin (above
// it for the voiced signal, below it for the breath), the mean of `gain` and
// 1 at the split bin, 1 on the other side and everywhere without a split.
double shelf_at(int32_t k, int32_t split, double gain, bool above) {
  if (split <= 0) return 1.0;
  const int32_t f = frequency_bin(k);
  if (f == split) return (gain + 1.0) / 2.0;
  return (above ? f > split : f < split) ? gain : 1.0;
}

// At low pitches a 1024-sample frame holds less than two periods, and its
// spectrum depends on where the glottal pulses fall in it. The spectra are
// then averaged over the frames that lie within one period on either side
// (at most kMostPeriodFrames), so that the envelopes do not change from
// frame to frame with the pulses' positions.
int32_t frames_in_period(double period) {
  if (!(period > 0.0)) return 0;
  return static_cast<int32_t>(std::min(std::floor(period / kHalf), static_cast<double>(kMostPeriodFrames)));
}

// Below about 172 Hz (harmonics closer than kSmoothedBelow bins) the
// correction is smoothed over neighbouring bins, in logarithms, up to
// kCorrectionReach bins on either side at 43 Hz and below. A correction with
// finer detail than that has an impulse response as long as the note's
// period, and the 1024-sample frames wrap it around: echoes a period away
// land half a period away and sound an octave below the note. Below the
// sample the source envelope still holds detail as fine as the sample's own
// harmonic spacing, several of the note's harmonics wide, and without its
// breath (flag B0) or with a gender factor such a note can still sound an
// octave low; there the reach widens by the octaves the note lies under the
// sample, up to kMostWideningOctaves (threefold, two octaves down).
int32_t correction_reach(double harmonic_bins, double octaves_below) {
  if (!(harmonic_bins < kSmoothedBelow)) return 0;
  const double share = std::min((kSmoothedBelow - harmonic_bins) / (kSmoothedBelow - kFullySmoothedBelow), 1.0);
  const double widen = 1.0 + std::clamp(octaves_below, 0.0, kMostWideningOctaves);
  return static_cast<int32_t>(std::lround(kCorrectionReach * share * widen));
}

int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Smooths an envelope over neighbouring bins with raised-cosine weights in
// its averaging domain: each bin becomes the weighted mean of the bins
// present around it. The bins lie in a zero-padded buffer beside marks of
// presence (1 where a bin has a value; 0 where none, and over the padding),
// so that the sums run without tests. The sums of the weights at each bin
// depend only on the width, the reaches and the marks, and are kept while
// those stay.
class EnvelopeSmoother {
 public:
  explicit EnvelopeSmoother(Domain domain) : domain_(domain) {}

  // The filter's bins, with room for the widest smoothing on both sides.
  double* values() { return values_.data() + kPad; }
  double* present() { return present_.data() + kPad; }
  // To be called whenever the marks change.
  void marks_changed() { have_norms_ = false; }

  // The envelope: bin k smoothed over reach_at(k) bins on either side (at
  // most reach_of(width)), `none` where no bin present lies in reach.
  template <typename ReachAt>
  const double* smooth(double width, ReachAt reach_at, double none) {
    to_domain_where_present(domain_, values(), present());
    if (!have_norms_ || width != width_) {
      have_norms_ = true;
      width_ = width;
      cosine_weights(weights_, width, reach_of(width));
      for (int32_t k = 0; k < kFilterSize; ++k) {
        reach_at_[k] = reach_at(k);
        norms_[k] = symmetric_sum(weights_.data(), reach_at_[k], present() + k);
      }
    }
    for (int32_t k = 0; k < kFilterSize; ++k)
      smoothed_[k] = symmetric_sum(weights_.data(), reach_at_[k], values() + k);
    envelope_from_sums(domain_, smoothed_.data(), norms_.data(), none);
    return smoothed_.data();
  }

 private:
  static constexpr int32_t kPad = kFilterSize;

  Domain domain_;
  std::vector<double> values_ = std::vector<double>(kFilterSize + 2 * kPad, 0.0);
  std::vector<double> present_ = std::vector<double>(kFilterSize + 2 * kPad, 0.0);
  std::vector<double> weights_;
  std::vector<int32_t> reach_at_ = std::vector<int32_t>(kFilterSize, 0);
  std::vector<double> norms_ = std::vector<double>(kFilterSize), smoothed_ = std::vector<double>(kFilterSize);
  bool have_norms_ = false;
  double width_ = 0.0;
};

// The source's envelope where the note reads it: the source spectrum read at
// bins scaled by the rate ratio and the gender factor (the upper half
// mirrored), then smoothed.
class SourceEnvelope {
 public:
  explicit SourceEnvelope(Domain domain) : smoother_(domain) {}
  // `spectrum`: the sum of `frames` source spectra; `width`: the smoothing
  // width in bins.
  const double* envelope(const double* spectrum, int32_t frames, double scale, double width);

 private:
  // Which source bin each bin reads, and how far towards the next: they
  // depend on the scale alone. Bins that read no source bin are absent.
  void map_bins(double scale);

  EnvelopeSmoother smoother_;
  bool have_map_ = false;
  double map_scale_ = 0.0;
  std::vector<int32_t> source_bin_ = std::vector<int32_t>(kFilterSize, -1);
  std::vector<double> fraction_ = std::vector<double>(kFilterSize, 0.0);
};

void SourceEnvelope::map_bins(double scale) {
  have_map_ = true;
  map_scale_ = scale;
  smoother_.marks_changed();
  double* values = smoother_.values();
  double* present = smoother_.present();
  std::fill(values, values + kFilterSize, 0.0);
  std::fill(present, present + kFilterSize, 0.0);
  for (int32_t b = 0; b < kFilterSize; ++b) {
    const double at = b < kHalf ? b * scale : kFilterSize - (kFilterSize - b) * scale;
    const bool in_half = b < kHalf ? at <= kHalf : at >= kHalf;
    const double m = std::floor(at);
    source_bin_[b] = -1;
    if (!(in_half && m >= 0.0 && m < kFilterSize)) continue;
    source_bin_[b] = static_cast<int32_t>(m);
    fraction_[b] = at - m;
    present[b] = 1.0;
  }
}

const double* SourceEnvelope::envelope(const double* spectrum, int32_t frames, double scale, double width) {
  if (!have_map_ || scale != map_scale_) map_bins(scale);
  double* values = smoother_.values();
  for (int32_t b = 0; b < kFilterSize; ++b) {
    const int32_t mi = source_bin_[b];
    if (mi < 0) continue;
    const double t = fraction_[b];
    values[b] = ((1.0 - t) * spectrum[mi] + t * spectrum[(mi + 1) % kFilterSize]) / frames;
  }
  const int32_t reach = reach_of(width);
  return smoother_.smooth(width, [reach](int32_t) { return reach; }, 0.03);
}

// The note's own envelope: its spectrum smoothed over its harmonic spacing,
// narrower towards the high bins when option r is below 1.
class OutputEnvelope {
 public:
  OutputEnvelope(Domain domain, double r);
  // `spectrum`: the weighted sum of the note's spectra over `frames` frames;
  // `width`: the note's harmonic spacing in bins.
  const double* envelope(const double* spectrum, double frames, double width);

 private:
  int32_t reach_at(int32_t k, double width) const;

  EnvelopeSmoother smoother_;
  double r_;
  std::vector<double> narrowing_ = std::vector<double>(kFilterSize);
};

OutputEnvelope::OutputEnvelope(Domain domain, double r) : smoother_(domain), r_(r) {
  std::fill(smoother_.present(), smoother_.present() + kFilterSize, 1.0);
  for (int32_t k = 0; k < kFilterSize; ++k)
    narrowing_[k] = ((1.0 - r) * std::cos(kPi * k / 256.0) + r + 1.0) / 2.0;
}

int32_t OutputEnvelope::reach_at(int32_t k, double width) const {
  const int32_t full = reach_of(width);
  int32_t h;
  if (r_ >= 1.0) {
    h = full;
  } else if (k >= 256 && k <= 768) {
    h = reach_of(r_ * width);
  } else {
    h = reach_of(width * narrowing_[k]);
  }
  return std::min(h, full);
}

const double* OutputEnvelope::envelope(const double* spectrum, double frames, double width) {
  double* values = smoother_.values();
  for (int32_t b = 0; b < kFilterSize; ++b) values[b] = spectrum[b] / frames;
  return smoother_.smooth(width, [&](int32_t k) { return reach_at(k, width); }, 0.0);
}

// The spectra one correction reads, as sums of magnitudes over analysis
// frames under a Hann window: the source's over the frames listed around its
// position, the note's weighted over the frames listed around its sample.
// The frames are real, so they are transformed two at a time (one as the
// real part, one as the imaginary part) and their magnitudes separated.
class Spectra {
 public:
  Spectra();
  void clear();
  void add_source_frame(int64_t start) { frames_.push_back({true, start, 1.0}); }
  void add_output_frame(int64_t start, double weight) { frames_.push_back({false, start, weight}); }
  // Sums the frames listed: the source's from its samples, the note's as
  // they were before the shaper replaced them.
  void transform(const FftObject& fft, std::span<const int16_t> samples, int32_t channels,
                 const SpectralShaper& note);
  const double* source() const { return source_.data(); }
  const double* output() const { return output_.data(); }

 private:
  struct Frame {
    bool source;    // a frame of the source, else of the output
    int64_t start;  // its first sample
    double weight;
  };
  void add(const Frame& frame, int32_t k, double magnitude);

  std::vector<Frame> frames_;
  std::vector<double> hann_ = std::vector<double>(kFilterSize);
  std::vector<double> source_ = std::vector<double>(kFilterSize), output_ = std::vector<double>(kFilterSize);
  std::array<double, kFilterSize> re_{}, im_{};
};

Spectra::Spectra() {
  for (int32_t k = 0; k < kFilterSize; ++k) hann_[k] = 0.5 - 0.5 * std::cos((k + 0.5) * 2.0 * kPi / kFilterSize);
}

void Spectra::clear() {
  std::fill(source_.begin(), source_.end(), 0.0);
  std::fill(output_.begin(), output_.end(), 0.0);
  frames_.clear();
}

void Spectra::add(const Frame& frame, int32_t k, double magnitude) {
  if (frame.source)
    source_[k] += magnitude / kFilterSize;
  else
    output_[k] += frame.weight * magnitude / kFilterSize;
}

void Spectra::transform(const FftObject& fft, std::span<const int16_t> samples, int32_t channels,
                        const SpectralShaper& note) {
  auto fill = [&](const Frame& frame, double* dst) {
    if (frame.source)
      samples_to_double(dst, samples, frame.start, kFilterSize, channels);
    else
      note.unshaped(frame.start, kFilterSize, dst);
    for (int32_t k = 0; k < kFilterSize; ++k) dst[k] *= hann_[k];
  };
  for (size_t f = 0; f < frames_.size(); f += 2) {
    const bool pair = f + 1 < frames_.size();
    fill(frames_[f], re_.data());
    if (pair)
      fill(frames_[f + 1], im_.data());
    else
      std::fill(im_.begin(), im_.end(), 0.0);
    fft_transform(fft, false, re_.data(), im_.data());
    for (int32_t k = 0; k < kFilterSize; ++k) {
      const int32_t m = (kFilterSize - k) & (kFilterSize - 1);
      const double sr = re_[k] + re_[m], si = im_[k] - im_[m];
      const double dr = re_[k] - re_[m], di = im_[k] + im_[m];
      add(frames_[f], k, 0.5 * std::sqrt(sr * sr + si * si));
      if (pair) add(frames_[f + 1], k, 0.5 * std::sqrt(dr * dr + di * di));
    }
  }
}

// The correction the note's frames are shaped with: the envelopes' ratio
// (bounded below the sample, smoothed at low pitches), then the shelf, the
// equaliser and the protected band; and its crossfade from the previous one.
class Correction {
 public:
  Correction(const FormantFilterInput& in, const FilterOptions& opt);
  // A new correction from the two envelopes; the current one becomes the
  // previous. `z`: the equaliser's exponent at this sample.
  void update(const double* source, const double* output, bool below_sample, int32_t smoothing_reach,
              double z);
  // The factors of an output frame that starts `offset` samples into its
  // source frame: the previous correction crossfaded into the current one
  // over the first 128 samples.
  const double* blend(int64_t offset);
  // The factors blend() gave last (1 before it is called).
  const double* factors() const { return factors_.data(); }

 private:
  // Smooths the ratio over `reach` bins on either side, circularly (as the
  // bins of a transform), averaging its logarithms. Bins without a ratio
  // (NaN) stay so and count as 1.
  void smooth_ratio(int32_t reach);

  const std::array<double, kEqGains>* eq_gains_;
  bool use_z_;
  int32_t band_;
  bool has_x_;
  double x_exponent_;
  std::vector<double> shelf_ = std::vector<double>(kFilterSize);
  std::array<double, kHalf + 1> ramp_{};
  std::vector<double> current_ = std::vector<double>(kFilterSize, 1.0);
  std::vector<double> previous_ = std::vector<double>(kFilterSize, 1.0);
  std::vector<double> factors_ = std::vector<double>(kFilterSize, 1.0);
  std::vector<double> ratio_ = std::vector<double>(kFilterSize);
  // The ratio's logarithms with `reach` bins wrapped around on either side,
  // the smoothing's weights, and ones to sum them over.
  std::vector<double> logs_, weights_, ones_;
};

Correction::Correction(const FormantFilterInput& in, const FilterOptions& opt)
    : eq_gains_(in.eq_gains),
      use_z_(in.eqzparams != nullptr),
      band_(in.band),
      has_x_(opt.has_x),
      x_exponent_(opt.x_exponent) {
  const auto split = static_cast<int32_t>(opt.u);
  for (int32_t k = 0; k < kFilterSize; ++k) shelf_[k] = shelf_at(k, split, opt.v_gain, true);
  for (int32_t k = 0; k <= kHalf; ++k) ramp_[k] = k < 128 ? 0.5 - 0.5 * std::cos(k * 2.0 * kPi / 256.0) : 1.0;
}

// The widest smoothing wraps around far fewer bins than the transform has.
static_assert(kCorrectionReach * (1.0 + kMostWideningOctaves) < kFilterSize);

void Correction::smooth_ratio(int32_t reach) {
  if (reach <= 0) return;
  cosine_weights(weights_, reach + 1.0, reach);
  const auto wrap = static_cast<size_t>(reach);
  ones_.assign(2 * wrap + 1, 1.0);
  const double total = symmetric_sum(weights_.data(), reach, ones_.data() + wrap);
  logs_.resize(kFilterSize + 2 * wrap);
  for (int32_t k = 0; k < kFilterSize; ++k)
    logs_[wrap + k] = std::isnan(ratio_[k]) ? 0.0 : std::log(std::max(ratio_[k], kLogFloor));
  std::copy_n(logs_.end() - 2 * wrap, wrap, logs_.begin());
  std::copy_n(logs_.begin() + wrap, wrap, logs_.end() - wrap);
  for (int32_t k = 0; k < kFilterSize; ++k) {
    if (std::isnan(ratio_[k])) continue;
    ratio_[k] = std::exp(symmetric_sum(weights_.data(), reach, logs_.data() + wrap + k) / total);
  }
}

// Below the sample the resampled note is empty where the sample's band and
// the gaps between its harmonics were squeezed together: above the squeezed
// band and between harmonics it holds only what resampling left there and
// the step of the note's onset. Without breath (flag B0) nothing else fills
// those bins, and the envelopes' ratio raises them by up to 90 dB: the ring
// of the onset then sets the peak the note is normalised to, and the raised
// residue blurs the pitch, at two octaves down an octave low. No bin of such
// a note is raised by more than kMostRaiseBelowSample (30 dB); with the
// breath the ratio seldom reaches that, so the bound changes such notes by a
// few tenths of a dB.
void Correction::update(const double* source, const double* output, bool below_sample, int32_t smoothing_reach,
                        double z) {
  previous_ = current_;
  for (int32_t k = 0; k < kFilterSize; ++k) {
    // Where the output envelope is 0 the correction is 1 (marked NaN).
    ratio_[k] = output[k] == 0.0 ? std::numeric_limits<double>::quiet_NaN() : source[k] / output[k];
  }
  if (below_sample)
    for (double& r : ratio_) r = std::min(r, kMostRaiseBelowSample);  // NaN stays NaN
  smooth_ratio(smoothing_reach);
  for (int32_t k = 0; k < kFilterSize; ++k) {
    double eq = eq_gains_ ? (*eq_gains_)[k / 2] : 1.0;
    if (use_z_) eq = std::pow(eq, z);
    double e = std::isnan(ratio_[k]) ? 1.0 : eq * ratio_[k] * shelf_[k];
    if ((k <= band_ || k >= kFilterSize - 1 - band_) && e > 1.0) e = 1.0;
    if (!(e > 0.0)) e = 0.0;  // negative, and no number
    if (has_x_) e = std::pow(e, x_exponent_);
    current_[k] = std::isfinite(e) ? e : 1.0;
  }
}

const double* Correction::blend(int64_t offset) {
  const double lambda = ramp_[static_cast<size_t>(std::clamp<int64_t>(offset, 0, kHalf))];
  for (int32_t k = 0; k < kFilterSize; ++k) factors_[k] = current_[k] * lambda + previous_[k] * (1.0 - lambda);
  return factors_.data();
}

// One call of the filter: its options, where the note reads the source, and
// the stages that each correction runs through.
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
  // How many frames the spectra of a correction average: the source's, and
  // the note's (frames outside the signal included).
  struct FrameCounts {
    int32_t source;
    double output;
  };
  // The source position of output sample `pos`, truncated.
  int64_t source_position(int64_t pos) const;
  Pitches pitches_at(int64_t pos, int64_t q) const;
  // A new correction for output sample `pos` at source position `q`; the
  // output spectra read the voiced signal's values before `shaper` shaped them.
  void correct_at(int64_t pos, int64_t q, const SpectralShaper& shaper);
  FrameCounts gather_spectra(int64_t pos, int64_t q, const Pitches& p, const SpectralShaper& shaper);
  void shape_voiced();
  // How many of the values the voiced shaper replaced the output spectra
  // may still read.
  size_t unshaped_reach() const;
  // The breath signal gets the inverse shelf only.
  void shape_breath() const;

  const FormantFilterInput& in_;
  const FftObject& fft_;
  const int64_t out_len_;
  const FilterOptions opt_;
  int32_t opt1_ = 0, opt2_ = 0;
  std::span<const int16_t> source_;
  double stretch_ = 1.0, half_width_ = 1.0, rate_ratio_ = 1.0;
  bool by_output_ = false;
  int64_t bend_step_ = 1;
  double gen_ = 1.0;
  // Frames on either side whose sums of magnitudes a frame keeps together.
  int32_t level_reach_ = 0;

  Spectra spectra_;
  SourceEnvelope source_envelope_;
  OutputEnvelope output_envelope_;
  Correction correction_;
};

FilterRun::FilterRun(const FormantFilterInput& in, const FftObject& fft)
    : in_(in),
      fft_(fft),
      out_len_(static_cast<int64_t>(in.voiced->size())),
      opt_(filter_options(in.flags)),
      gen_(in.gen),
      source_envelope_(domain_of(opt_.s_source)),
      output_envelope_(domain_of(opt_.s_output), opt_.r),
      correction_(in, opt_) {
  if (opt_.has_x && in.log) std::fprintf(in.log, "opt_x=%lf\n", opt_.x_exponent);
  // Option w is two digits: its tens average source frames on each side, its
  // units widen the output-side averaging.
  opt1_ = std::clamp(opt_.w_source, 0, 9);
  opt2_ = std::clamp(opt_.w_output, 0, 9);
  if (opt_.has_w && in.log) std::fprintf(in.log, "opt1=%d opt2=%d", opt1_, opt2_);
  if (in.log) std::fputs("フィルタ中", in.log);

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
  SpectralShaper voiced_shaper(fft_, *in_.voiced, unshaped_reach(), true, in_.mixed_noise);
  bool have_source_frame = false;
  int64_t last_source_frame = 0, last_output_frame = -1, last_printed = -1;
  for (int64_t pos = 0; pos < out_len_; ++pos) {
    const int64_t q = source_position(pos);
    const int64_t source_frame = q / kHalf;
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
      correct_at(pos, q, voiced_shaper);
    }
    // A new output frame is synthesised with the corrections crossfaded over
    // the first 128 samples of the source frame.
    if (output_frame != last_output_frame) {
      last_output_frame = output_frame;
      voiced_shaper.synthesise(output_frame, correction_.blend(q % kHalf), level_reach_);
    }
  }
  // The frame after the last one completes the overlap-add up to the end of
  // the note, so the last part of the signal is filtered like the rest.
  voiced_shaper.finish(correction_.factors(), level_reach_);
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

void FilterRun::correct_at(int64_t pos, int64_t q, const SpectralShaper& shaper) {
  const Pitches p = pitches_at(pos, q);
  const bool below_sample = std::fabs(p.note) < p.source;
  // Each frame keeps its sum of magnitudes. Where a period is longer than
  // the hop, one frame may hold a glottal pulse and the next none, and
  // gains that follow single frames would beat against the pitch; below the
  // sample the frames within a period on either side then keep their sum
  // together.
  level_reach_ = below_sample ? frames_in_period(kOutputRate / std::fabs(p.note)) : 0;
  // The curves at this sample.
  double z = 1.0;
  if (in_.eqzparams != nullptr) z = in_.eqzparams->value_at(pos);
  if (in_.gfactors) gen_ = in_.gfactors->value_at(pos);

  const FrameCounts frames = gather_spectra(pos, q, p, shaper);
  // The note carries the envelope only at its own harmonics: detail finer
  // than their spacing would raise what lies between them, so the source's
  // is smoothed over at least their spacing.
  const double* source = source_envelope_.envelope(spectra_.source(), frames.source, rate_ratio_ * gen_,
                                                   std::max(p.source_width, p.note_width));
  const double* output = output_envelope_.envelope(spectra_.output(), frames.output, p.note_width);
  correction_.update(source, output, below_sample,
                     correction_reach(p.note_width, std::log2(p.source / std::fabs(p.note))), z);
}

// The source frames within opt1 (or a period of the source) on either side
// of q, and the output frames around pos, raised-cosine weighted.
FilterRun::FrameCounts FilterRun::gather_spectra(int64_t pos, int64_t q, const Pitches& p,
                                                 const SpectralShaper& shaper) {
  spectra_.clear();
  const int32_t source_reach = std::max(opt1_, frames_in_period(in_.source_rate / p.source));
  for (int32_t i = -source_reach; i <= source_reach; ++i) spectra_.add_source_frame(q + int64_t{kHalf} * i - kHalf);
  const double output_reach =
      std::max(half_width_, static_cast<double>(frames_in_period(kOutputRate / std::fabs(p.note))));
  const auto first_frame = static_cast<int64_t>(-std::trunc(output_reach));
  const auto last_frame = static_cast<int64_t>(std::floor(output_reach));
  // Frames i whose 1024 values [pos + 512 i, pos + 512 i + 1024) meet the signal.
  const int64_t from = std::max(first_frame, floor_div(-pos - kFilterSize, kHalf) + 1);
  const int64_t to = std::min(last_frame, floor_div(out_len_ - 1 - pos, kHalf));
  for (int64_t i = from; i <= to; ++i)
    spectra_.add_output_frame(pos + int64_t{kHalf} * i, raised_cosine(static_cast<double>(i), output_reach + 1.0));
  spectra_.transform(fft_, source_, in_.channels, shaper);
  return {2 * source_reach + 1, static_cast<double>(last_frame - first_frame + 1)};
}

void FilterRun::shape_breath() const {
  const auto split = static_cast<int32_t>(opt_.u);
  if (split <= 0 || in_.noise == nullptr) return;
  std::vector<double> shelf(kFilterSize);
  for (int32_t k = 0; k < kFilterSize; ++k) shelf[k] = shelf_at(k, split, opt_.v_gain, false);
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
