/*
 * Reads WAV and AIFF files into buffers of native 16-bit samples and writes WAV files. Both
 * readers load the whole file, walk its chunks until the one with samples, and return a buffer
 * with zeroed room for extra_frames more frames behind them. The format and the byte count of the
 * real samples go out through references, which the load functions bind to the job's fields. AIFF
 * input is described by a WaveFormat too, so callers handle both kinds alike. Sizes declared in a
 * file are cut to the bytes it holds.
 */
#include "resampler/wave_io.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "resampler/file_path.h"
#include "resampler/job_state.h"

namespace resampler {
namespace {

// Little- and big-endian fields read from a byte range; bytes past its end read 0.
struct ByteReader {
  std::span<const uint8_t> bytes;
  uint8_t at(size_t i) const { return i < bytes.size() ? bytes[i] : 0; }
  uint16_t le16(size_t i) const { return static_cast<uint16_t>(at(i) | (at(i + 1) << 8)); }
  uint32_t le32(size_t i) const {
    return static_cast<uint32_t>(at(i)) | (static_cast<uint32_t>(at(i + 1)) << 8) |
           (static_cast<uint32_t>(at(i + 2)) << 16) | (static_cast<uint32_t>(at(i + 3)) << 24);
  }
  uint16_t be16(size_t i) const { return static_cast<uint16_t>((at(i) << 8) | at(i + 1)); }
  uint32_t be32(size_t i) const {
    return (static_cast<uint32_t>(at(i)) << 24) | (static_cast<uint32_t>(at(i + 1)) << 16) |
           (static_cast<uint32_t>(at(i + 2)) << 8) | static_cast<uint32_t>(at(i + 3));
  }
  bool id_is(size_t i, const char* id) const {
    for (int k = 0; k < 4; ++k)
      if (at(i + k) != static_cast<uint8_t>(id[k])) return false;
    return true;
  }
};

void put_le16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put_le32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void put_id(std::vector<uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

// Byte counts are handed out as int32_t, so larger ones stop at 2147483647 instead of turning
// negative.
int32_t clamp_to_int32(uint64_t v) {
  return v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
             ? std::numeric_limits<int32_t>::max()
             : static_cast<int32_t>(v);
}

// A zeroed buffer of `bytes` bytes (rounded up to whole 16-bit values).
std::optional<SampleBuffer> allocate_samples(uint64_t bytes) {
  // The size depends on the file and on extra_frames, so a request too large to meet becomes an
  // empty result rather than an exception for the reader's caller.
  try {
    return SampleBuffer(static_cast<size_t>((bytes + 1) / 2), 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::length_error&) {
    return std::nullopt;
  }
}

}  // namespace

uint16_t swap16(uint16_t value) { return static_cast<uint16_t>((value << 8) | (value >> 8)); }

uint32_t swap32(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

void reverse_bytes10(uint8_t bytes[10]) { std::reverse(bytes, bytes + 10); }

// The exponent is biased by 16383 and the top mantissa bit is worth 2^31 in top, so shifting right
// by 16383 + 31 - exponent leaves the whole part. For 44100 the bytes start 40 0E AC 44: exponent
// 16398, shift 16, and 0xAC440000 >> 16 is 44100. The sign bit is masked off and a fraction is
// dropped.
uint32_t ext80_to_rate(const uint8_t bytes[10]) {
  int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
  uint32_t top = (static_cast<uint32_t>(bytes[2]) << 24) | (static_cast<uint32_t>(bytes[3]) << 16) |
                 (static_cast<uint32_t>(bytes[4]) << 8) | static_cast<uint32_t>(bytes[5]);
  int shift = 16414 - exponent;
  if (shift < 0 || shift >= 32) return 0;  // rate of 2^32 or more, or below 1
  return top >> shift;
}

// The match is case-sensitive and wants the full ending: ".AIFF" and ".aif" do not count.
bool is_aiff_name(std::string_view path) {
  return path.size() >= 5 && path.substr(path.size() - 5) == ".aiff";
}

// An incomplete last frame is not counted: 10 bytes with a block_align of 4 give 2 frames. The
// zero check also guards the division.
int32_t wave_frame_count(const WaveFormat& format, int32_t data_bytes) {
  if (format.block_align == 0 || data_bytes <= 0) return 0;
  return data_bytes / format.block_align;
}

// format is reset once the two ids match, so it can change even when the result is empty;
// data_bytes is set only when a data chunk is found. Reading ends at that chunk, so a format chunk
// behind it has no effect.
std::optional<SampleBuffer> read_wav(std::string_view path, WaveFormat& format,
                                     int32_t extra_frames, int32_t& data_bytes) {
  auto file = read_whole_file(path);
  if (!file) return std::nullopt;
  ByteReader in{*file};
  const size_t size = file->size();
  if (!in.id_is(0, "RIFF")) {
    std::puts("file format error.\n");
    return std::nullopt;
  }
  if (!in.id_is(8, "WAVE")) {
    std::puts("file format error(2).\n");
    return std::nullopt;
  }
  format = WaveFormat{};
  size_t pos = 12;
  while (pos + 4 <= size) {
    if (pos + 8 > size) break;  // the chunk's size cannot be read
    const uint32_t chunk_size = in.le32(pos + 4);
    const size_t body = pos + 8;
    const size_t remaining = size - body;
    if (in.id_is(pos, "fmt ")) {
      std::memcpy(format.chunk_id, "fmt ", 4);
      format.chunk_size = chunk_size;
      // Only the bytes that belong to the chunk and to the file are taken.
      std::vector<uint8_t> fields(16, 0);
      // A short chunk leaves the missing fields 0: with 14 bytes, everything up to block_align is
      // read and bits_per_sample is 0.
      size_t have = std::min<size_t>({16, chunk_size, remaining});
      std::copy(file->begin() + body, file->begin() + body + have, fields.begin());
      ByteReader f{fields};
      format.format_tag = f.le16(0);
      format.channels = f.le16(2);
      format.sample_rate = f.le32(4);
      format.byte_rate = f.le32(8);
      format.block_align = f.le16(12);
      format.bits_per_sample = f.le16(14);
      if (chunk_size > remaining) break;
      pos = body + chunk_size;
    } else if (in.id_is(pos, "data")) {
      const uint64_t bytes = std::min<uint64_t>(chunk_size, remaining);
      data_bytes = clamp_to_int32(bytes);
      // Computed in 64 bits, as extra_frames times block_align can exceed 32. The room is not part
      // of data_bytes, so callers can tell samples from padding.
      const uint64_t room = static_cast<uint64_t>(std::max(extra_frames, 0)) * format.block_align;
      auto buffer = allocate_samples(static_cast<uint64_t>(data_bytes) + room);
      if (!buffer) return std::nullopt;
      const uint8_t* src = file->data() + body;
      const size_t values = static_cast<size_t>(data_bytes) / 2;
      for (size_t k = 0; k < values; ++k)
        (*buffer)[k] = static_cast<int16_t>(src[2 * k] | (src[2 * k + 1] << 8));
      if (data_bytes % 2 != 0)  // a lone last byte: the low half of a value
        (*buffer)[values] = static_cast<int16_t>(src[2 * values]);
      return buffer;
    } else {
      // A size of 2^31 or more turns negative here and is skipped as 0. pos still moves past the 8
      // header bytes, so the loop comes to an end.
      const auto skip = static_cast<int32_t>(chunk_size);
      if (skip > 0 && static_cast<size_t>(skip) > remaining) break;
      pos = body + static_cast<size_t>(std::max(skip, 0));
    }
  }
  return std::nullopt;
}

// On return pos stands at the next chunk, or at the end of the bytes if this one is cut short. In
// that case size keeps the declared value while body holds just the bytes present, followed by
// extra_bytes zeros. With fewer than 8 bytes left there is no chunk.
std::optional<AiffChunk> aiff_read_chunk(std::span<const uint8_t> bytes, size_t& pos,
                                         size_t extra_bytes) {
  if (pos + 8 > bytes.size()) {
    pos = bytes.size();
    return std::nullopt;
  }
  ByteReader in{bytes};
  AiffChunk chunk{};
  std::memcpy(chunk.id, bytes.data() + pos, 4);
  chunk.size = in.be32(pos + 4);
  const size_t body = pos + 8;
  const size_t have = std::min<size_t>(chunk.size, bytes.size() - body);
  chunk.body.assign(bytes.begin() + body, bytes.begin() + body + have);
  chunk.body.resize(have + extra_bytes, 0);
  pos = (chunk.size > bytes.size() - body) ? bytes.size() : body + chunk.size;
  return chunk;
}

std::optional<SampleBuffer> read_aiff(std::string_view path, WaveFormat& format,
                                      int32_t extra_frames, int32_t& data_bytes) {
  auto file = read_whole_file(path);
  if (!file) {
    std::fputs("ファイルが開けません\n", stdout);
    return std::nullopt;
  }
  ByteReader in{*file};
  if (!in.id_is(0, "FORM")) {
    std::printf("最初のchunkはFROMでなければなりません %x \n", in.le32(0));
    return std::nullopt;
  }
  if (!in.id_is(8, "AIFF")) {
    std::printf("AIFFファイルではありません %x \n", in.le32(8));
    return std::nullopt;
  }
  uint32_t channels = 1;
  uint32_t frames = 0;
  uint32_t sample_bits = 16;
  uint32_t rate = 44100;
  size_t pos = 12;
  if (auto first = aiff_read_chunk(*file, pos, 0); first && std::memcmp(first->id, "COMM", 4) == 0) {
    // Reads past the body give 0, so a COMM chunk of fewer than 8 bytes yields 0 sample bits and
    // is refused below.
    ByteReader comm{first->body};
    channels = comm.be16(0);
    frames = comm.be32(2);
    sample_bits = comm.be16(6);
    uint8_t ext[10];
    for (int k = 0; k < 10; ++k) ext[k] = comm.at(8 + k);
    rate = ext80_to_rate(ext);
  }
  if (sample_bits != 16) {
    std::fputs("16ビットフォーマットではありません\n", stdout);
    return std::nullopt;
  }
  const uint32_t block_align = channels * 2;
  for (;;) {
    // Each call moves pos on by at least 8 or returns nothing, so skipping other chunks cannot
    // loop forever.
    auto chunk = aiff_read_chunk(*file, pos, 0);
    if (!chunk) return std::nullopt;
    if (std::memcmp(chunk->id, "SSND", 4) != 0) continue;
    // The samples follow the offset and block-size fields; frames the file does
    // not hold are left out rather than invented.
    const size_t available = chunk->body.size() > 8 ? chunk->body.size() - 8 : 0;
    // Whole frames only: in stereo, 4010 body bytes leave 4002 for samples, thus at most 1000
    // frames. The test on block_align avoids dividing by 0 when the file declares no channels.
    const uint64_t present =
        block_align ? std::min<uint64_t>(frames, available / block_align) : 0;
    // Signed 64-bit, so that a chunk size below 8 goes negative and is clamped to 0 instead of
    // wrapping to a huge count.
    const int64_t declared = static_cast<int64_t>(chunk->size) - 8;
    data_bytes = clamp_to_int32(static_cast<uint64_t>(
        std::clamp<int64_t>(declared, 0, static_cast<int64_t>(present * block_align))));
    const uint64_t total = (present + static_cast<uint64_t>(std::max(extra_frames, 0))) * block_align;
    auto buffer = allocate_samples(total);
    if (!buffer) return std::nullopt;
    ByteReader samples{std::span<const uint8_t>(chunk->body).subspan(8 <= chunk->body.size() ? 8 : chunk->body.size())};
    const uint64_t values = present * channels;
    for (uint64_t k = 0; k < values; ++k)
      (*buffer)[k] = static_cast<int16_t>(samples.be16(2 * k));
    // format is replaced only here, after the samples are in place, so a failed read leaves the
    // caller's value as it was.
    format = WaveFormat{};
    std::memcpy(format.chunk_id, "fmt ", 4);
    format.chunk_size = 16;
    format.format_tag = 1;
    format.channels = static_cast<uint16_t>(channels);
    format.sample_rate = rate;
    format.byte_rate = rate * block_align;
    format.block_align = static_cast<uint16_t>(block_align);
    format.bits_per_sample = static_cast<uint16_t>(sample_bits * channels);
    return buffer;
  }
}

std::optional<SampleBuffer> load_wav(std::string_view path, int32_t extra_frames, JobState& job) {
  return read_wav(path, job.wave_format, extra_frames, job.wave_data_bytes);
}

std::optional<SampleBuffer> load_aiff(std::string_view path, int32_t extra_frames, JobState& job) {
  return read_aiff(path, job.wave_format, extra_frames, job.wave_data_bytes);
}

// Returns 0 on success and -1 on failure. data may be null only when data_bytes is 0, and its
// samples must already be little-endian, since they are written unchanged.
int32_t write_wav(std::string_view path, const void* data, int32_t data_bytes,
                  int32_t bits_per_sample, int32_t channels, int32_t sample_rate) {
  if (data_bytes < 0 || (data_bytes > 0 && data == nullptr)) return -1;
  const uint32_t block = static_cast<uint32_t>(channels * bits_per_sample / 8);
  // The 44-byte header is made apart and written before the data, which goes
  // to the file as it stands, without a copy.
  std::vector<uint8_t> out;
  out.reserve(44);
  put_id(out, "RIFF");
  // The RIFF size leaves out its own id and size field: 44 - 8 = 36 header bytes plus the data, so
  // 100 data bytes give 136.
  put_le32(out, static_cast<uint32_t>(data_bytes) + 36);
  put_id(out, "WAVE");
  put_id(out, "fmt ");
  put_le32(out, 16);
  put_le16(out, 1);
  put_le16(out, static_cast<uint32_t>(channels));
  put_le32(out, static_cast<uint32_t>(sample_rate));
  put_le32(out, block * static_cast<uint32_t>(sample_rate));
  put_le16(out, block);
  put_le16(out, static_cast<uint32_t>(bits_per_sample));
  put_id(out, "data");
  put_le32(out, static_cast<uint32_t>(data_bytes));
  return write_new_file(path, out.data(), out.size(), data, static_cast<size_t>(data_bytes)) ? 0 : -1;
}

// Takes the first channel of each frame, unscaled; out must hold count values. Frames before the
// start or past the end of the buffer give 0, so a caller may ask for a window that overhangs
// either side. In stereo, frame 3 is read from index 6.
void samples_to_double(double* out, std::span<const int16_t> buffer, int64_t start_frame,
                       int32_t count, int32_t channels) {
  const int64_t stride = channels < 1 ? 1 : channels;
  const int64_t size = static_cast<int64_t>(buffer.size());
  for (int32_t k = 0; k < count; ++k) {
    const int64_t frame = start_frame + k;
    const int64_t index = frame * stride;
    out[k] = (frame < 0 || index >= size) ? 0.0 : static_cast<double>(buffer[index]);
  }
}

}  // namespace resampler
