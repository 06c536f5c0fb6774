// Plain 16-bit PCM wave files for tests and the stand-in programs: the
// canonical layout with a 44-byte header (RIFF, a 16-byte "fmt " chunk, then
// "data"). Standard library only, so any test program can use it.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace nesk::testing_wav {

namespace detail {
inline void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
}  // namespace detail

// The bytes of a wave file holding `samples` (interleaved when channels > 1),
// little-endian whatever the host.
inline std::string PcmWavBytes(const std::vector<int16_t>& samples, uint32_t rate = 44100,
                               uint16_t channels = 1) {
  const auto data = static_cast<uint32_t>(samples.size() * 2);
  const auto align = static_cast<uint32_t>(channels) * 2;
  std::string out;
  out.reserve(44 + data);
  out += "RIFF";
  detail::PutLe(out, 36 + data, 4);
  out += "WAVEfmt ";
  detail::PutLe(out, 16, 4);
  detail::PutLe(out, 1, 2);  // PCM
  detail::PutLe(out, channels, 2);
  detail::PutLe(out, rate, 4);
  detail::PutLe(out, rate * align, 4);
  detail::PutLe(out, align, 2);
  detail::PutLe(out, 16, 2);
  out += "data";
  detail::PutLe(out, data, 4);
  for (int16_t s : samples) detail::PutLe(out, static_cast<uint16_t>(s), 2);
  return out;
}

// A wave file of `frames` frames of silence.
inline std::string SilentPcmWavBytes(size_t frames, uint32_t rate = 44100, uint16_t channels = 1) {
  return PcmWavBytes(std::vector<int16_t>(frames * channels, 0), rate, channels);
}

// Writes such a file at a file-system path (already in native form); false
// when it cannot be written.
inline bool WritePcmWav(const std::string& native_path, const std::vector<int16_t>& samples,
                        uint32_t rate = 44100, uint16_t channels = 1) {
  const std::string bytes = PcmWavBytes(samples, rate, channels);
  std::ofstream out(native_path, std::ios::binary | std::ios::trunc);
  return out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) && out.flush();
}

// `count` samples of a sine of amplitude 10000 with a period of exactly 100
// samples (A4 at 44100 Hz), delayed by `delay` samples.
inline std::vector<int16_t> Tone(int count, int delay = 0) {
  std::vector<int16_t> s(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n)
    s[static_cast<size_t>(n)] =
        static_cast<int16_t>(std::lround(10000 * std::sin(2 * std::numbers::pi * (n - delay) / 100.0)));
  return s;
}

}  // namespace nesk::testing_wav
