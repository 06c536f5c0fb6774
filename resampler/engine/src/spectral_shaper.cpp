// The spectral shaper: frames of the signal under a sine window, their bins
// scaled, transformed back and overlapped, two frames to one transform.

#include "resampler/spectral_shaper.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace resampler {

SpectralShaper::SpectralShaper(const FftObject& fft, std::span<const double> input, bool renormalise,
                               std::span<const double> noise)
    : fft_(fft),
      input_(input),
      renormalise_(renormalise),
      noise_(noise.size() == input.size() ? noise : std::span<const double>{}) {
  held_->resize(static_cast<size_t>(kFirstHeldSlots) * kFilterSize);
  result_->resize(input.size());
  target_ = result_->data();
  for (int32_t k = 0; k < kFilterSize; ++k) window_[k] = std::sin((k + 0.5) * std::numbers::pi / kFilterSize);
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
  for (int32_t k = 0; k < kFilterSize; ++k) window_[k] = std::sin((k + 0.5) * std::numbers::pi / kFilterSize);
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

}  // namespace resampler
