// Small wave files written by the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "test_wav.h"

namespace nesk::test {

inline void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// A RIFF wave: the fmt chunk from the fields given, then a data chunk of the
// given bytes (its size field can be overridden to lie).
inline std::string WaveBytes(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                             const std::string& data, int64_t data_size_field = -1) {
  std::string fmt;
  uint16_t align = uint16_t(channels * (bits / 8));
  PutLe(fmt, format, 2);
  PutLe(fmt, channels, 2);
  PutLe(fmt, rate, 4);
  PutLe(fmt, rate * align, 4);
  PutLe(fmt, align, 2);
  PutLe(fmt, bits, 2);
  std::string body = "WAVEfmt ";
  PutLe(body, uint32_t(fmt.size()), 4);
  body += fmt;
  body += "data";
  PutLe(body, uint32_t(data_size_field >= 0 ? data_size_field : int64_t(data.size())), 4);
  body += data;
  std::string out = "RIFF";
  PutLe(out, uint32_t(body.size()), 4);
  return out + body;
}

// Silence of the given length: 16-bit mono at 8000 Hz.
inline std::string SilentWave(int ms) { return testing_wav::SilentPcmWavBytes(size_t(ms) * 8, 8000); }

}  // namespace nesk::test
