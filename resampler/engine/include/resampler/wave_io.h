#pragma once
// WAV and AIFF input (16-bit PCM), WAV output, and the conversion of 16-bit
// samples to floating point.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace resampler {

// The format of a sample, laid out like the body of a WAV "fmt " chunk.
struct WaveFormat {
  char chunk_id[4] = {0, 0, 0, 0};
  uint32_t chunk_size = 0;
  uint16_t format_tag = 0;
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint32_t byte_rate = 0;
  uint16_t block_align = 0;
  uint16_t bits_per_sample = 0;
};

// Sample data as read: signed 16-bit values in native order, channels
// interleaved, followed by zeroed room for the extra frames asked for.
using SampleBuffer = std::vector<int16_t>;

// Readers with explicit results. The data byte count never exceeds what the
// file holds: samples missing at the end of a cut-short file are not invented.
std::optional<SampleBuffer> read_wav(std::string_view path, WaveFormat& format,
                                     int32_t extra_frames, int32_t& data_bytes);
std::optional<SampleBuffer> read_aiff(std::string_view path, WaveFormat& format,
                                      int32_t extra_frames, int32_t& data_bytes);

// The same readers filling the job's wave_format and wave_data_bytes.
struct JobState;
std::optional<SampleBuffer> load_wav(std::string_view path, int32_t extra_frames, JobState& job);
std::optional<SampleBuffer> load_aiff(std::string_view path, int32_t extra_frames, JobState& job);

// True when the path's last five characters are exactly ".aiff".
bool is_aiff_name(std::string_view path);

// Frames in `data_bytes` of the given format; 0 when the block align is 0.
int32_t wave_frame_count(const WaveFormat& format, int32_t data_bytes);

// Writes a canonical 44-byte-header PCM WAV file: a new file straight into
// place, an existing one replaced whole (write_new_file).
// Returns 0 when written, -1 when the file could not be written.
int32_t write_wav(std::string_view path, const void* data, int32_t data_bytes,
                  int32_t bits_per_sample, int32_t channels, int32_t sample_rate);

// out[k] = sample of frame start + k (first channel) as a double. Frames before
// 0 and beyond the buffer read 0.0.
void samples_to_double(double* out, std::span<const int16_t> buffer, int64_t start_frame,
                       int32_t count, int32_t channels);

// Byte-order helpers and the parts of the AIFF reader.
uint16_t swap16(uint16_t value);
uint32_t swap32(uint32_t value);
void reverse_bytes10(uint8_t bytes[10]);
uint32_t ext80_to_rate(const uint8_t bytes[10]);

struct AiffChunk {
  char id[4];
  uint32_t size;               // as stored in the file
  std::vector<uint8_t> body;   // the bytes present (at most `size`), plus the zero bytes asked for
};
// Reads one chunk from `bytes` at `pos` and moves `pos` past its body.
std::optional<AiffChunk> aiff_read_chunk(std::span<const uint8_t> bytes, size_t& pos,
                                         size_t extra_bytes);

}  // namespace resampler
