#include "resampler/output_stage.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "resampler/reused_buffer.h"

namespace resampler {

void one_pole_smooth(std::vector<double>& x, double a) {
  if (!(a > 0.0)) return;
  for (size_t i = 1; i < x.size(); ++i) x[i] = (1.0 - a) * x[i] + a * x[i - 1];
}

void three_tap_smooth(std::vector<double>& x, int32_t distance, double k) {
  if (!(k > 0.0) || distance < 1 || distance > 3) return;
  // The last `distance` values before smoothing, as a delay line.
  std::array<double, 3> delay{};
  const auto n = static_cast<int64_t>(x.size());
  for (int64_t i = 0; i < n; ++i) {
    const double here = x[i];
    const double before = i >= distance ? delay[i % distance] : 0.0;
    const double after = i + distance < n ? x[i + distance] : 0.0;
    delay[i % distance] = here;
    x[i] = (1.0 - k) * here + k * (0.25 * before + 0.5 * here + 0.25 * after);
  }
}

void output_stage(const OutputStageInput& in, std::vector<int16_t>& out) {
  std::vector<double>& mixed = *in.voiced;
  std::vector<double>& noise = *in.noise;
  const size_t n = mixed.size();
  const std::string_view flags = in.flags;

  // 1-2. Smoothing of the voiced signal.
  one_pole_smooth(mixed, one_pole_strength(flags, 'h'));
  three_tap_smooth(mixed, 1, smoothing_strength(flags));

  // 3. First mix, by flag B or the breath curve.
  MixGains gains = first_mix_gains(flags);
  if (gains.print && in.log) std::fprintf(in.log, "Bre=%0.2lf\n", gains.printed);
  // The filter needs the noise part of the mix. With the noise added at gain
  // 1 throughout (no B below 50, no breath curve) that is the noise itself,
  // so no copy is made.
  const bool noise_as_is = !in.breath && gains.noise == 1.0 && noise.size() >= n;
  // Every value of the copy is written below.
  ReusedBuffer<double> mixed_noise_buffer;
  std::vector<double>& mixed_noise = *mixed_noise_buffer;
  mixed_noise.resize(in.filter && !noise_as_is ? n : 0);
  for (size_t i = 0; i < n; ++i) {
    if (in.breath) {
      const double v = in.breath->value_at(static_cast<int64_t>(i));
      if (v < 0.0)
        gains.noise = 1.0 + v;
      else
        gains.voiced = 1.0 - v;
    }
    const double noise_part = gains.noise * (i < noise.size() ? noise[i] : 0.0);
    if (!mixed_noise.empty()) mixed_noise[i] = noise_part;
    mixed[i] = noise_part + gains.voiced * mixed[i];
  }

  // 4. Formant filter.
  if (in.filter) {
    const std::span<const double> noise_part =
        noise_as_is ? std::span<const double>(noise.data(), n) : std::span<const double>(mixed_noise);
    in.filter(mixed, noise_part, noise);
  }

  // 5-6. Later smoothing.
  three_tap_smooth(mixed, 1, late_smoothing_strength(flags, 'C'));
  three_tap_smooth(mixed, 2, late_smoothing_strength(flags, 'D'));
  three_tap_smooth(mixed, 3, late_smoothing_strength(flags, 'E'));
  one_pole_smooth(mixed, one_pole_strength(flags, 'H'));

  // 7. Second mix, by flag b.
  const MixGains second = second_mix_gains(flags);
  if (second.print && in.log) std::fprintf(in.log, "v %lf b %lf\n", second.voiced, second.noise);
  double peak = 0.0;
  for (size_t i = 0; i < n; ++i) {
    double v = second.noise * (i < noise.size() ? noise[i] : 0.0) + second.voiced * mixed[i];
    if (!std::isfinite(v)) v = 0.0;
    mixed[i] = v;
    peak = std::max(peak, std::fabs(v));
  }

  // 8-9. Normalisation, volume and clipping.
  if (peak == 0.0) peak = 16384.0;
  const double share = normalise_share_flag(flags);
  const double gain = 16384.0 / peak * share + (1.0 - share);
  const double volume = in.volume / 100.0;
  out.resize(n);
  for (size_t i = 0; i < n; ++i) {
    double v = mixed[i] * gain * volume;
    if (std::isnan(v)) v = 0.0;
    v = std::clamp(v, -32767.0, 32767.0);
    out[i] = static_cast<int16_t>(std::trunc(v));
  }
}

std::vector<int16_t> output_stage(const OutputStageInput& in) {
  std::vector<int16_t> out;
  output_stage(in, out);
  return out;
}

}  // namespace resampler
