/*
 * Turns the bytes of a RIFF wave file into 16-bit interleaved samples. ReadWaveFile loads the file
 * and hands its bytes to ParseWave, which walks the chunks: a format chunk must come before the
 * data chunk, whose samples SampleToInt16 converts one by one. The caller's WaveData is replaced
 * on success and left untouched on failure.
 */
#include "media/WaveFile.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "platform/paths.h"

namespace nesk {

namespace {

// The casts through uint8_t stop bytes above 127 from sign-extending; callers must check that the
// bytes exist.
uint32_t Le16(std::string_view b, size_t at) {
  return uint8_t(b[at]) | uint32_t(uint8_t(b[at + 1])) << 8;
}
uint32_t Le32(std::string_view b, size_t at) {
  return Le16(b, at) | Le16(b, at + 2) << 16;
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Integer samples keep their top 16 bits, so 24-bit data skips one low byte and 32-bit data two.
// Eight-bit data is unsigned around 128: 0 gives -32768, 128 gives 0 and 255 gives 32512.
int16_t SampleToInt16(std::string_view b, size_t at, uint16_t format, uint16_t bits) {
  if (format == kFormatFloat) {
    uint32_t raw = Le32(b, at);
    float f;
    std::memcpy(&f, &raw, sizeof f);
    if (!(f == f)) return 0;  // NaN
    double v = std::lround(std::fmax(-1.0, std::fmin(1.0, double(f))) * 32767.0);
    return int16_t(v);
  }
  switch (bits) {
    case 8:
      return int16_t((int(uint8_t(b[at])) - 128) * 256);
    case 16:
      return int16_t(Le16(b, at));
    case 24:
      return int16_t(Le16(b, at + 1));
    default:  // 32
      return int16_t(Le16(b, at + 2));
  }
}

}  // namespace

bool ParseWave(std::string_view b, WaveData& wave) {
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return false;
  bool have_format = false;
  uint16_t format = 0, channels = 0, block_align = 0, bits = 0;
  uint32_t rate = 0;
  size_t at = 12;
  // at never passes b.size(), so this unsigned subtraction cannot wrap.
  while (b.size() - at >= 8) {
    std::string_view id = b.substr(at, 4);
    size_t size = Le32(b, at + 4);
    size_t body = at + 8;
    size_t avail = b.size() - body;
    if (id == "fmt ") {
      if (size < 16 || avail < 16) return false;
      format = uint16_t(Le16(b, body));
      channels = uint16_t(Le16(b, body + 2));
      rate = Le32(b, body + 4);
      block_align = uint16_t(Le16(b, body + 12));
      bits = uint16_t(Le16(b, body + 14));
      if (format == kFormatExtensible) {
        // The real format is the first two bytes of the sub-format GUID.
        if (size < 26 || avail < 26) return false;
        format = uint16_t(Le16(b, body + 24));
      }
      have_format = true;
    } else if (id == "data") {
      if (!have_format) return false;
      bool pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      bool flt = format == kFormatFloat && bits == 32;
      // The block_align test also rules out zero, which the division below needs.
      if (!(pcm || flt) || channels < 1 || channels > 8 || rate < 1 || rate > 768000 ||
          block_align != channels * (bits / 8)) {
        return false;
      }
      // A trailing partial frame is dropped.
      size_t frames = std::min(size, avail) / block_align;
      WaveData out;
      out.sample_rate = rate;
      out.channels = channels;
      out.samples.resize(frames * channels);
      size_t bytes_per_sample = bits / 8;
      for (size_t i = 0; i < out.samples.size(); ++i) {
        out.samples[i] = SampleToInt16(b, body + i * bytes_per_sample, format, bits);
      }
      wave = std::move(out);
      return true;
    }
    if (size > avail) return false;
    // Chunks are padded to even length: a 5-byte body advances 6.
    at = body + size + (size & 1);
    if (at > b.size()) return false;
  }
  return false;
}

bool ReadWaveFile(std::string_view path, WaveData& wave) {
  std::string bytes;
  if (!FileExists(path) || !ReadWholeFile(path, bytes)) return false;
  return ParseWave(bytes, wave);
}

}  // namespace nesk
