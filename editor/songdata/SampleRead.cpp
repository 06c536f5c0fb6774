/*
 * Reads a sound sample into 16-bit values and fills a WaveInfo describing it, from a RIFF/WAVE or
 * an AIFF file. ReadWaveFile parses the first 44 bytes as a wave header, then picks the reader by
 * the tags in them. The WAVE path goes on with the open stream and answers unusable sizes with 0,
 * while the AIFF path loads the file again as a whole, walks its chunks and throws
 * SampleReadError. The result counts single samples for WAVE but frames for AIFF.
 */
#include "songdata/SampleRead.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "platform/numfmt.h"
#include "platform/paths.h"

namespace nesk {
namespace {

constexpr size_t kWaveHeaderSize = 44;
// The data size must stay below this, which also keeps the sample count within the int32_t result.
constexpr int64_t kMaxWaveData = int64_t{1} << 30;

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters. Each
// byte is widened to uint32_t first, because a promoted int shifted by 24 could reach its sign
// bit.
int32_t Le32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
int16_t Le16(const unsigned char* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}
uint32_t Be32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}
int16_t Be16(const unsigned char* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] << 8 | p[1]));
}

// Fixed offsets of a header whose fmt chunk has 16 bytes and is followed directly by the data
// chunk; h must point to 44 bytes.
WaveInfo ParseHeader(const unsigned char* h) {
  WaveInfo w;
  std::memcpy(w.riff.data(), h, 4);
  w.riffSize = Le32(h + 4);
  std::memcpy(w.wave.data(), h + 8, 4);
  std::memcpy(w.fmt.data(), h + 12, 4);
  w.fmtSize = Le32(h + 16);
  w.formatTag = Le16(h + 20);
  w.channels = Le16(h + 22);
  w.sampleRate = Le32(h + 24);
  w.byteRate = Le32(h + 28);
  w.blockAlign = Le16(h + 32);
  w.bitsPerSample = Le16(h + 34);
  std::memcpy(w.data.data(), h + 36, 4);
  w.dataSize = Le32(h + 40);
  return w;
}

bool Tag(const unsigned char* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

int32_t ReadCanonicalWave(std::ifstream& in, int64_t fileSize, WaveInfo& info,
                          std::vector<int16_t>& samples) {
  // Negative when the file is shorter than the header. The larger of this and the header's size is
  // used, so a header saying 0 in a 1044-byte file still gives 1000 bytes, or 500 samples at 16
  // bits.
  const int64_t available = fileSize - static_cast<int64_t>(kWaveHeaderSize);
  const int64_t size = std::max<int64_t>(info.dataSize, available);
  info.dataSize = static_cast<int32_t>(std::min<int64_t>(size, std::numeric_limits<int32_t>::max()));
  // 12 bits give 1.5 and round to 2 bytes; 4 bits give 0.5, which rounds to 0 and is refused
  // below.
  const int64_t bytesPerSample = RoundHalfEven(info.bitsPerSample / 8.0);
  // The samples are read as 16-bit values, so the data must hold every one of
  // them whole: a size the file does not hold, or that is no whole number of
  // samples, is refused rather than read past the end.
  bool usable = size > 0 && size < kMaxWaveData && bytesPerSample > 0 && size % bytesPerSample == 0;
  const int64_t count = usable ? size / bytesPerSample : 0;
  if (usable && count * 2 > available) usable = false;
  // A refused file leaves one zero sample, so the vector is not empty although the result is 0.
  if (!usable) {
    samples.assign(1, 0);
    return 0;
  }
  std::vector<unsigned char> raw(static_cast<size_t>(count) * 2);
  in.seekg(static_cast<std::streamoff>(kWaveHeaderSize));
  in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  if (in.gcount() != static_cast<std::streamsize>(raw.size())) {
    samples.assign(1, 0);
    return 0;
  }
  samples.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = Le16(&raw[2 * i]);
  return static_cast<int32_t>(count);
}

int32_t ReadAiff(std::string_view path, WaveInfo& info, std::vector<int16_t>& samples) {
  std::string file;
  if (!ReadWholeFile(path, file)) throw SampleReadError("cannot read the AIFF file");
  const auto* b = reinterpret_cast<const unsigned char*>(file.data());
  const size_t n = file.size();

  int16_t channels = 0;
  int32_t frames = 0;
  int16_t sampleSize = 0;
  int32_t rate = 0;
  int64_t blockAlign = 0;
  const unsigned char* sound = nullptr;
  size_t soundSize = 0;

  // The first 12 bytes are the FORM tag, its size and the AIFF tag; the chunks start after them.
  size_t p = 12;
  while (p + 8 <= n) {
    const uint32_t size = Be32(b + p + 4);
    if (size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
      throw SampleReadError("AIFF chunk size beyond 31 bits");
    }
    const size_t body = p + 8;
    if (Tag(b + p, "COMM")) {
      // The 18 bytes are channels (2), frames (4), sample size (2) and the rate as an 80-bit float
      // (10).
      if (size < 18 || body + size > n) throw SampleReadError("truncated AIFF COMM chunk");
      channels = Be16(b + body);
      frames = static_cast<int32_t>(Be32(b + body + 2));
      sampleSize = Be16(b + body + 6);
      const int e = Be16(b + body + 8);
      const uint32_t m = static_cast<uint32_t>(b[body + 10]) << 16 |
                         static_cast<uint32_t>(b[body + 11]) << 8 | b[body + 12];
      // m is the top 24 bits of the 64-bit mantissa, so the exponent bias 16383 grows by 23. For
      // 44100 Hz, e is 16398 and m is 44100 * 256; scaling by 2^-8 gives 44100.
      const double r = std::ldexp(static_cast<double>(m), e - 16406);
      if (!std::isfinite(r) || r > std::numeric_limits<int32_t>::max()) {
        throw SampleReadError("AIFF sample rate out of range");
      }
      rate = static_cast<int32_t>(RoundHalfEven(r));
      blockAlign = RoundHalfEven(static_cast<double>(channels) * sampleSize / 8.0);
      p = body + size;
    } else if (Tag(b + p, "SSND")) {
      if (size < 8 || body + size > n) throw SampleReadError("truncated AIFF SSND chunk");
      // The sound bytes come after the chunk's own offset and block size fields, four bytes each.
      sound = b + body + 8;
      soundSize = size - 8;
      break;
    } else {
      p = body + (size == 0 ? 1 : size);
    }
  }

  // The products are formed in 64 bits and checked before they are narrowed into info. A frame
  // count above 31 bits has turned negative by now and is refused too.
  const int64_t dataSize = blockAlign * frames;
  const int64_t byteRate = blockAlign * rate;
  const int64_t bits = static_cast<int64_t>(sampleSize) * channels;
  if (frames < 0 || dataSize < std::numeric_limits<int32_t>::min() ||
      dataSize > std::numeric_limits<int32_t>::max() ||
      byteRate < std::numeric_limits<int32_t>::min() ||
      byteRate > std::numeric_limits<int32_t>::max() || bits < INT16_MIN || bits > INT16_MAX ||
      blockAlign < INT16_MIN || blockAlign > INT16_MAX) {
    throw SampleReadError("AIFF COMM values out of range");
  }
  // Three frames of 4 bytes need (3 - 1) * 4 + 2 = 10 bytes. Without frames the loop below never
  // touches sound, which may then be null.
  if (frames > 0) {
    // Every frame's first two bytes must lie inside the sound data.
    if (blockAlign < 1 || sound == nullptr ||
        (static_cast<int64_t>(frames) - 1) * blockAlign + 2 > static_cast<int64_t>(soundSize)) {
      throw SampleReadError("AIFF sound data shorter than its frames");
    }
  }
  info.dataSize = static_cast<int32_t>(dataSize);
  info.blockAlign = static_cast<int16_t>(blockAlign);
  info.sampleRate = rate;
  info.byteRate = static_cast<int32_t>(byteRate);
  info.channels = channels;
  info.bitsPerSample = static_cast<int16_t>(bits);
  samples.resize(static_cast<size_t>(frames));
  // One value per frame: its first two bytes, so of 16-bit stereo only the first channel is kept.
  for (int32_t f = 0; f < frames; ++f) {
    samples[static_cast<size_t>(f)] = Be16(sound + static_cast<size_t>(f) * static_cast<size_t>(blockAlign));
  }
  return frames;
}

}  // namespace

int32_t ReadWaveFile(WaveInfo& info, std::vector<int16_t>& samples, std::string_view samplePath) {
  if (samplePath.empty() || !FileExists(samplePath)) return 0;
  std::ifstream in(FsPath(samplePath), std::ios::binary);
  if (!in) return 0;
  const int64_t fileSize = FileSize(samplePath);
  // Zeroed, so that a file shorter than the header parses as zeros after its end.
  unsigned char head[kWaveHeaderSize] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  // Filled before the format is known: the AIFF reader overwrites only the numbers it works out,
  // and an unknown format returns 0 with these fields set and samples untouched.
  info = ParseHeader(head);
  if (Tag(head, "RIFF") && Tag(head + 8, "WAVE")) return ReadCanonicalWave(in, fileSize, info, samples);
  if (Tag(head, "FORM") && Tag(head + 8, "AIFF")) {
    in.close();
    return ReadAiff(samplePath, info, samples);
  }
  return 0;
}

}  // namespace nesk
