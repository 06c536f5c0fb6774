#pragma once
// Spectral shaper: overlap-add resynthesis of a signal with each frame's
// bins scaled by factors of its own, the last stage of the formant filter.

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include "resampler/constants.h"
#include "resampler/fft.h"
#include "resampler/reused_buffer.h"

namespace resampler {

// The raised-cosine weight (1 + cos(pi x / width)) / 2 of every smoothing and
// averaging of the formant filter: 1 at x = 0, falling to 0 at x = width.
inline double raised_cosine(double x, double width) {
  return (1.0 + std::cos(std::numbers::pi * x / width)) / 2.0;
}

// Overlap-add resynthesis of one signal: frame m takes the 1024 input values
// from 512 (m - 1) (values outside the signal are 0) under a sine window,
// scales each bin by its factor, transforms back, windows again and adds the
// first half to the second half of frame m - 1. The two sine windows overlap
// to 1, so factors of 1 give the input back.
class SpectralShaper {
 public:
  // `renormalise`: each frame keeps its sum of bin magnitudes. `noise`, when
  // given, is the part of the input that is noise (as long as the input): a
  // factor above 1 raises only the rest, the noise keeps its level there.
  SpectralShaper(const FftObject& fft, std::span<const double> input, bool renormalise,
                 std::span<const double> noise = {});
  // Shapes `signal` where it lies, with no second signal-long buffer: a
  // value is replaced once every frame that reads it has been transformed.
  // At least the last `keep` values replaced can still be read as they were,
  // with unshaped().
  SpectralShaper(const FftObject& fft, std::vector<double>& signal, size_t keep, bool renormalise,
                 std::span<const double> noise = {});

  // Takes the factors of frames up to and including m (frames come in order;
  // earlier ones not yet given use the same factors). Frames are synthesised
  // two at a time, so the last one may wait for the next call.
  // `level_reach` (at most kMostLevelFrames): with `renormalise`, a frame
  // keeps the sum of magnitudes of itself and of this many frames on either
  // side together rather than its own, so its gain waits for the frames
  // after it.
  void synthesise(int64_t m, const double* factors, int32_t level_reach = 0);
  // Synthesises the frames still missing up to the end of the input.
  void finish(const double* factors, int32_t level_reach = 0);
  static constexpr int32_t kMostLevelFrames = 16;

  // The shaped signal, when it was not shaped in place.
  std::vector<double>& result() { return *result_; }
  // Input values start .. start + count - 1 as they were before shaping (0
  // outside the signal). Shaped in place, none may lie more than `keep`
  // values before the first one not yet replaced.
  void unshaped(int64_t start, int32_t count, double* out) const;

 private:
  void frame_pair(int64_t m, const double* first, const double* second, int32_t first_reach,
                  int32_t second_reach);
  void frame_pair_with_noise(int64_t m, const double* first, const double* second, int32_t first_reach,
                             int32_t second_reach);
  // Frame m of the input (and of the noise) under the sine window, in re (and im).
  void load_frame(int64_t m, double* re, double* im) const;
  // With `renormalise`, a frame whose factors all lie far below 1 (the
  // correction of silence, which the frame's gain then undoes) is shaped with
  // them raised by a power of two to just under 1, so that the rounding of
  // the frame it shares a transform with is not raised with it; its gain
  // takes the power back. 1 for every other frame.
  double working_scale(const double* factors) const;
  static constexpr double kLeastWorkingFactor = 0x1p-20;
  // Input (and noise) value i: 0 outside the signal.
  double input_at(int64_t i) const;
  double noise_at(int64_t i) const;
  // Frame m's synthesised values with its sums of magnitudes before and after
  // shaping, held until the frames its level depends on are known.
  // `scale` is the power of two the frame's factors were multiplied by
  // (working_scale); its gain is divided by it.
  void hold_frame(int64_t m, const double* frame, double before, double after, int32_t reach,
                  double scale);
  // Frame m's slot in held_.
  double* held_frame(int64_t m);
  // Grows held_ when frame m would not fit beside the frames held.
  void make_room(int64_t m);
  // Adds the held frames whose gain is known (all of them when `all`).
  void release_frames(bool all);
  void add_frame(int64_t start, const double* frame, double gain);

  const FftObject& fft_;
  std::span<const double> input_;
  bool renormalise_;
  std::span<const double> noise_;
  int64_t next_ = 0;
  bool pending_ = false;
  int64_t pending_frame_ = 0;
  int32_t pending_reach_ = 0;
  std::array<double, kFilterSize> pending_factors_{};
  // Per frame given so far: sums of magnitudes before and after shaping, and
  // the reach of its level.
  std::vector<double> before_, after_;
  std::vector<int32_t> reach_;
  // The held frames from first_held_ on, frame m at slot m mod the slots
  // held_ has. A frame with no level reach is added as soon as it is held,
  // so most notes need one slot; a note far below its sample holds up to
  // kMostLevelFrames + 1, and held_ grows to kHeldSlots at most.
  static constexpr int32_t kHeldSlots = kMostLevelFrames + 4;
  static constexpr int32_t kFirstHeldSlots = 2;
  ReusedBuffer<double> held_;
  std::array<double, kHeldSlots> held_scale_{};
  int64_t first_held_ = 0;
  // Every value is written as its frame is added, into result_ or, shaped
  // in place, over the input; the first `replaced_` input values are then
  // shaped, the last of them kept in `kept_` at their index modulo its size.
  ReusedBuffer<double> result_;
  double* target_ = nullptr;
  bool in_place_ = false;
  int64_t replaced_ = 0;
  ReusedBuffer<double> kept_;
  std::array<double, kFilterSize> window_{};
  std::array<double, kFilterSize> re_{}, im_{}, work_re_{}, work_im_{}, next_re_{}, next_im_{};
  std::array<double, kFilterHop> overlap_{};
};

}  // namespace resampler
