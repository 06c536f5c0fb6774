// The editor's reader of voice samples: 16-bit WAV files in the canonical
// layout (a 16-byte fmt chunk directly followed by the data chunk) and AIFF
// files. Sizes are checked against the file; nothing is read past its end.
#pragma once
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

// The canonical 44-byte WAV header. For an AIFF file the reader fills
// channels, sample rate, byte rate, block align, bits per sample and data
// size; the other fields hold the file's first bytes.
struct WaveInfo {
  std::array<char, 4> riff{};
  int32_t riffSize = 0;
  std::array<char, 4> wave{};
  std::array<char, 4> fmt{};
  int32_t fmtSize = 0;
  int16_t formatTag = 0;
  int16_t channels = 0;
  int32_t sampleRate = 0;
  int32_t byteRate = 0;
  int16_t blockAlign = 0;
  int16_t bitsPerSample = 0;
  std::array<char, 4> data{};
  int32_t dataSize = 0;
};

// A malformed AIFF file: a chunk larger than the file or than 31 bits, a
// COMM value out of range, or sound data shorter than its frames need.
class SampleReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a sample file. WAV: every sample of the data as it stands (channels
// interleaved); a data size that is 0, 2^30 or more, not a whole number of
// samples, or larger than the file holds gives one zero sample and the result
// 0. AIFF: the first channel of every frame; throws SampleReadError for a
// malformed file. A missing file gives 0 with the samples untouched; any
// other file gives 0.
int32_t ReadWaveFile(WaveInfo& info, std::vector<int16_t>& samples, std::string_view samplePath);

}  // namespace nesk
