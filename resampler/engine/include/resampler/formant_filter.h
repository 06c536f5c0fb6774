#pragma once
// Formant filter: reshapes the output's spectrum frame by frame so that its
// envelope follows the source's envelope at the matching source position,
// shifted by the gender factor. 1024-point frames, hop 512, sine windows.

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "resampler/bend.h"
#include "resampler/constants.h"
#include "resampler/flags.h"
#include "resampler/frequency_table.h"
#include "resampler/spectral_shaper.h"

namespace resampler {

struct FormantFilterInput {
  std::vector<double>* voiced = nullptr;   // V, replaced by the filtered signal
  std::vector<double>* noise = nullptr;    // B, replaced when option u is above 0
  // The noise as the first mix added it to V (empty: none). The correction
  // shapes the voiced part of V; where it would raise V, the noise in it
  // keeps its level, so that a band the voiced signal leaves empty is not
  // filled with raised noise.
  std::span<const double> mixed_noise;
  std::span<const int16_t> samples;        // the source: interleaved, data only
  int32_t channels = 1;
  int32_t source_rate = 44100;
  int64_t used = 0;                        // n
  int64_t offset = 0;                      // o
  double fixed = 0.0;                      // X, source samples
  double consonant_out = 0.0;              // X44 / f, output samples
  double consonant_step = 1.0;             // source samples per output sample in the consonant
  int32_t band = 0;                        // n of flags F, K, L: bins never raised at both ends
  double gen = 1.0;                        // filter gender factor
  const BendPlan* plan = nullptr;
  const std::vector<double>* bend = nullptr;
  const FreqTable* table = nullptr;
  std::string_view flags;
  const std::array<double, kEqGains>* eq_gains = nullptr;
  const EnvCurve* eqzparams = nullptr;
  const EnvCurve* gfactors = nullptr;
  std::FILE* log = nullptr;
};

// Filters V (and B). Returns 0, or the FFT's error when it cannot be set up
// (the signals are then left as they were).
int32_t formant_filter(const FormantFilterInput& in);

}  // namespace resampler
