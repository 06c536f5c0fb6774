// Reading a RIFF wave file into 16-bit interleaved samples for playback.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

struct WaveData {
  uint32_t sample_rate = 0;
  uint16_t channels = 0;
  std::vector<int16_t> samples;  // interleaved, channels per frame
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
  double LengthMs() const { return sample_rate ? Frames() * 1000.0 / sample_rate : 0.0; }
};

// Reads wave bytes: PCM of 8, 16, 24 or 32 bits, or 32-bit float (plain or
// extensible format), 1 to 8 channels. A data chunk longer than the bytes
// that follow it is cut to what is there. False for anything else.
bool ParseWave(std::string_view bytes, WaveData& wave);
// Reads a wave file (the path goes through NativePath).
bool ReadWaveFile(std::string_view path, WaveData& wave);

}  // namespace nesk
