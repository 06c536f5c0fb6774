/*
 * Checks the reading and writing of WAV and AIFF files, the number conversions they need and the
 * replacement of an output file as a whole. Small builders put files together byte by byte, with
 * ids and lengths that a test can falsify, and the WaveFiles fixture stores them in a fresh
 * directory for each test. A reader gives back samples, format and data byte count, or no buffer
 * for a refused file, whose printed text is then compared. Cut and altered files, frequency tables
 * among them, go through the same readers near the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "resampler/file_path.h"
#include "resampler/frequency_table.h"
#include "resampler/job_state.h"
#include "resampler/wave_io.h"

using namespace resampler;
namespace fs = std::filesystem;

namespace {

// Keeps the low 16 bits, low byte first, whatever the byte order of the host; the other three
// builders work the same way.
std::string le16(uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(v) + le16(v >> 16); }
std::string be16(uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string be32(uint32_t v) { return be16(v >> 16) + be16(v); }

// The stored length is that of the body alone, without the 8 bytes of id and length. No pad byte
// follows an odd body.
std::string chunk(const std::string& id, const std::string& body) { return id + le32(body.size()) + body; }

// The 16 bytes of a PCM format chunk, with format tag 1, plus `extra` zero bytes for the longer
// variants. Stereo at 16 bits gives a block of 2 * 16 / 8 = 4 bytes.
std::string fmt_body(uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0) {
  const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
  return le16(1) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) + le16(bits) +
         std::string(extra, '\0');
}

std::string pcm(const std::vector<int16_t>& samples) {
  std::string s;
  for (int16_t v : samples) s += le16(static_cast<uint16_t>(v));
  return s;
}

// The stored size counts the four form characters and the chunks, but not the id or the size field
// itself. Other ids and forms serve the files that must be refused.
std::string riff(const std::string& chunks, const char* form = "WAVE", const char* id = "RIFF") {
  return std::string(id) + le32(chunks.size() + 4) + form + chunks;
}

// 80-bit extended value of an integer rate.
std::string ext80(uint32_t rate) {
  // The shift by 32 puts bit 31 of the rate at bit 63, which stands for 2^31. Each further shift
  // takes one off the exponent: 44100 has its top bit at 15, so 16 shifts leave 16383 + 15 =
  // 0x400E and a mantissa starting with AC44. The rate must not be 0, since the loop ends only
  // when a set bit reaches bit 63.
  int exponent = 16383 + 31;
  uint64_t mantissa = static_cast<uint64_t>(rate) << 32;
  while (!(mantissa & (1ull << 63))) mantissa <<= 1, --exponent;
  std::string s = be16(static_cast<uint32_t>(exponent));
  for (int k = 7; k >= 0; --k) s += static_cast<char>(mantissa >> (8 * k));
  return s;
}

std::string aiff_chunk(const std::string& id, const std::string& body) { return id + be32(body.size()) + body; }

// `frames` goes into COMM as given and is not tied to the number of samples, so a test can promise
// more than the file holds. The two zero words before the samples are the offset and block size
// that open an SSND body.
std::string aiff(uint16_t channels, uint32_t frames, uint16_t bits, uint32_t rate,
                 const std::vector<int16_t>& samples, const char* form = "AIFF") {
  const std::string comm = be16(channels) + be32(frames) + be16(bits) + ext80(rate);
  std::string data = be32(0) + be32(0);
  for (int16_t v : samples) data += be16(static_cast<uint16_t>(v));
  const std::string body = std::string(form) + aiff_chunk("COMM", comm) + aiff_chunk("SSND", data);
  return "FORM" + be32(body.size()) + body;
}

class WaveFiles : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X characters in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/nesk_wave_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string p = dir_ + "/" + name;
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a reader opens it.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // What a reader (read_wav or read_aiff) prints as it refuses a file; a
  // refused file gives no samples.
  template <class Reader>
  std::string refusal(Reader reader, const std::string& path, int32_t extra_frames) {
    WaveFormat fmt;
    int32_t bytes = 0;
    testing::internal::CaptureStdout();
    auto buffer = reader(path, fmt, extra_frames, bytes);
    std::fflush(stdout);
    std::string printed = testing::internal::GetCapturedStdout();
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_FALSE(buffer);
    return printed;
  }
  std::string dir_;
};

TEST_F(WaveFiles, WavVariantsThatLoad) {
  // Six samples make 12 bytes, which also divide into three stereo frames, and both ends of the
  // 16-bit range are included.
  const std::vector<int16_t> mono = {1, -2, 300, -32768, 32767, 7};
  const struct {
    const char* name;
    std::string bytes;
    uint16_t channels, bits;
    int32_t data_bytes;
  } cases[] = {
      {"plain", riff(chunk("fmt ", fmt_body(1, 44100, 16)) + chunk("data", pcm(mono))), 1, 16, 12},
      {"fmt18", riff(chunk("fmt ", fmt_body(1, 44100, 16, 2)) + chunk("data", pcm(mono))), 1, 16, 12},
      {"fmt40", riff(chunk("fmt ", fmt_body(1, 44100, 16, 24)) + chunk("data", pcm(mono))), 1, 16, 12},
      {"list", riff(chunk("fmt ", fmt_body(1, 44100, 16)) + chunk("LIST", "INFOabcd") + chunk("data", pcm(mono))), 1, 16, 12},
      {"trailing", riff(chunk("fmt ", fmt_body(1, 44100, 16)) + chunk("data", pcm(mono)) + chunk("junk", "xx")), 1, 16, 12},
      {"stereo", riff(chunk("fmt ", fmt_body(2, 44100, 16)) + chunk("data", pcm(mono))), 2, 16, 12},
      {"8bit", riff(chunk("fmt ", fmt_body(1, 44100, 8)) + chunk("data", std::string(6, '\x80'))), 1, 8, 6},
      {"24bit", riff(chunk("fmt ", fmt_body(1, 44100, 24)) + chunk("data", std::string(9, '\x01'))), 1, 24, 9},
      // A data chunk longer than the file: only the bytes present are samples.
      {"cut", riff(chunk("fmt ", fmt_body(1, 44100, 16)) + "data" + le32(1000) + pcm(mono)), 1, 16, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WaveFormat fmt;
    // Starts at a value that no row expects, so a reader that leaves the count unset is noticed.
    int32_t bytes = -1;
    auto buffer = read_wav(write(std::string(c.name) + ".wav", c.bytes), fmt, kExtraFrames, bytes);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(std::string(fmt.chunk_id, 4), "fmt ");
    EXPECT_EQ(fmt.channels, c.channels);
    EXPECT_EQ(fmt.bits_per_sample, c.bits);
    EXPECT_EQ(fmt.sample_rate, 44100u);
    EXPECT_EQ(bytes, c.data_bytes);
    // The extra room is counted in frames, while the buffer is made of 16-bit elements, so the
    // byte total is rounded up to whole elements. The 24-bit row has 9 data bytes and a room of 3
    // bytes per extra frame.
    const size_t room = static_cast<size_t>(kExtraFrames) * fmt.block_align;
    EXPECT_EQ(buffer->size(), (static_cast<size_t>(bytes) + room + 1) / 2);
    if (c.bits == 16) {
      EXPECT_EQ(std::vector<int16_t>(buffer->begin(), buffer->begin() + 6), mono);
      EXPECT_EQ(wave_frame_count(fmt, bytes), 6 / c.channels);
    }
    // Everything after the data must be zero. An odd count shares its last element with one data
    // byte, so 9 bytes start the check at element 5, not 4.
    for (size_t k = (bytes + 1) / 2; k < buffer->size(); ++k) ASSERT_EQ((*buffer)[k], 0) << k;
  }
}

TEST_F(WaveFiles, WavFilesThatFail) {
  const std::string good_fmt = chunk("fmt ", fmt_body(1, 44100, 16));
  // A wrong or absent id or form prints a message, but a file with a good header that ends before
  // any data chunk is refused silently. The "huge_chunk" row takes only the four id characters
  // from chunk() and adds its own length, far beyond the two bytes that follow.
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"rifx", riff(good_fmt + chunk("data", "ab"), "WAVE", "RIFX"), "file format error.\n\n"},
      {"avi", riff(good_fmt + chunk("data", "ab"), "AVI "), "file format error(2).\n\n"},
      {"nodata", riff(good_fmt + chunk("LIST", "abcd")), ""},
      {"huge_chunk", riff(good_fmt + chunk("LIST", "") .substr(0, 4) + le32(0x7FFFFFF0) + "xx"), ""},
      {"header_only", "RIFF", "file format error(2).\n\n"},
      {"empty", "", "file format error.\n\n"},
      {"size_cut", riff(good_fmt) + "da", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(read_wav, write(std::string(c.name) + ".wav", c.bytes), kExtraFrames), c.message);
  }
  EXPECT_EQ(refusal(read_wav, dir_ + "/missing.wav", 0), "");
}

TEST_F(WaveFiles, DataBeforeFormatLeavesTheFormatCleared) {
  // The search ends at the data chunk, so a format chunk placed after it is not used, yet the
  // samples are still returned.
  const std::string p = write("early.wav", riff(chunk("data", pcm({1, 2})) + chunk("fmt ", fmt_body(1, 44100, 16))));
  JobState job;
  auto buffer = load_wav(p, kExtraFrames, job);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(job.wave_format.bits_per_sample, 0);
  EXPECT_EQ(job.wave_format.block_align, 0);
  EXPECT_EQ(job.wave_data_bytes, 4);
  EXPECT_EQ(wave_frame_count(job.wave_format, job.wave_data_bytes), 0);  // no division by 0
}

TEST_F(WaveFiles, AiffVariants) {
  const std::vector<int16_t> samples = {1, -2, 0x1234, -32768};
  {
    JobState job;
    auto buffer = load_aiff(write("mono.aiff", aiff(1, 4, 16, 22050, samples)), kExtraFrames, job);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(job.wave_format.sample_rate, 22050u);
    EXPECT_EQ(job.wave_format.block_align, 2);
    EXPECT_EQ(job.wave_format.bits_per_sample, 16);
    EXPECT_EQ(job.wave_format.byte_rate, 44100u);
    EXPECT_EQ(job.wave_data_bytes, 8);
    EXPECT_EQ(std::vector<int16_t>(buffer->begin(), buffer->begin() + 4), samples);
    // In mono a frame is one element, so the extra frames add directly to the four samples.
    EXPECT_EQ(buffer->size(), 4u + kExtraFrames);
  }
  {
    WaveFormat fmt;
    int32_t bytes = 0;
    auto buffer = read_aiff(write("stereo.aiff", aiff(2, 2, 16, 44100, samples)), fmt, 0, bytes);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(fmt.bits_per_sample, 32);  // fails the job's 16-bit test
    EXPECT_EQ(fmt.block_align, 4);
  }
  {
    // COMM promises more frames than SSND holds: only those present count.
    WaveFormat fmt;
    int32_t bytes = 0;
    auto buffer = read_aiff(write("short.aiff", aiff(1, 1000, 16, 44100, samples)), fmt, 10, bytes);
    ASSERT_TRUE(buffer);
    // Four samples of 2 bytes are present out of the 1000 promised; with 10 extra frames the
    // buffer holds 4 + 10 = 14 elements.
    EXPECT_EQ(bytes, 8);
    EXPECT_EQ(buffer->size(), 14u);
  }
  {
    // Without COMM first the defaults hold and no samples are converted.
    const std::string body = std::string("AIFF") + aiff_chunk("SSND", be32(0) + be32(0) + be16(5) + be16(6)) +
                             aiff_chunk("COMM", be16(1) + be32(2) + be16(16) + ext80(8000));
    WaveFormat fmt;
    int32_t bytes = 0;
    // Captured only to keep the reader's text out of the test output; this case does not compare
    // it.
    testing::internal::CaptureStdout();
    auto buffer = read_aiff(write("nocomm.aiff", "FORM" + be32(body.size()) + body), fmt, 0, bytes);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(buffer);  // the first chunk is not looked at again for SSND
  }
  // The number in a message is the four id bytes read as a little-endian word: "AIFC" is 41 49 46
  // 43 and prints as 43464941. The "nossnd" size is 4 bytes of form plus a COMM chunk of 8 + 18 =
  // 26, and that file is refused without a message.
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } failing[] = {
      {"8bit", aiff(1, 4, 8, 44100, samples), "16ビットフォーマットではありません\n"},
      {"aifc", aiff(1, 4, 16, 44100, samples, "AIFC"), "AIFFファイルではありません 43464941 \n"},
      {"riff", riff(chunk("data", "")), "最初のchunkはFROMでなければなりません 46464952 \n"},
      {"nossnd", "FORM" + be32(4 + 26) + "AIFF" + aiff_chunk("COMM", be16(1) + be32(2) + be16(16) + ext80(8000)), ""},
  };
  for (const auto& c : failing) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(read_aiff, write(std::string(c.name) + ".aiff", c.bytes), kExtraFrames), c.message);
  }
  // Unlike the WAV reader, this one prints a message when the file cannot be opened.
  EXPECT_EQ(refusal(read_aiff, dir_ + "/missing.aiff", 0), "ファイルが開けません\n");
}

TEST(WaveHelpers, Ext80RatesAndByteSwaps) {
  // Written out by hand, so that the conversion is also checked without the ext80 builder above.
  const uint8_t r44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ext80_to_rate(r44100), 44100u);
  // The last rate is above the largest signed 32-bit value, so the result has to stay unsigned.
  for (uint32_t rate : {1u, 8000u, 22050u, 48000u, 96000u, 4000000000u}) {
    const std::string e = ext80(rate);
    EXPECT_EQ(ext80_to_rate(reinterpret_cast<const uint8_t*>(e.data())), rate);
  }
  // An exponent too large for a 32-bit rate gives 0 rather than a wrapped value.
  const uint8_t huge[10] = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ext80_to_rate(huge), 0u);
  // The exponent 0x3FF0 is 15 below the bias of 16383, so the value is 2^-15 and its whole part is
  // 0.
  const uint8_t tiny[10] = {0x3F, 0xF0, 0x80, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ext80_to_rate(tiny), 0u);
  EXPECT_EQ(swap16(0x1234), 0x3412);
  EXPECT_EQ(swap32(0x12345678u), 0x78563412u);
  uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  reverse_bytes10(bytes);
  EXPECT_EQ(bytes[0], 9);
  EXPECT_EQ(bytes[9], 0);
  // The match is on the ending ".aiff" with its dot, and letter case counts.
  EXPECT_TRUE(is_aiff_name("a/b.aiff"));
  EXPECT_FALSE(is_aiff_name("b.AIFF"));
  EXPECT_FALSE(is_aiff_name("b.aif"));
  EXPECT_FALSE(is_aiff_name("aiff"));
}

TEST_F(WaveFiles, WriterLayoutAndEmptyData) {
  const std::vector<int16_t> samples = {1, -1, 1000};
  const std::string p = dir_ + "/out.wav";
  // The third argument counts bytes, not samples. The RIFF size is the 36 header bytes after it
  // plus these 6, which makes 42.
  ASSERT_EQ(write_wav(p, samples.data(), 6, 16, 1, 44100), 0);
  const std::string expected = "RIFF" + le32(42) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(1) +
                               le32(44100) + le32(88200) + le16(2) + le16(16) + "data" + le32(6) + pcm(samples);
  EXPECT_EQ(read(p), expected);

  // Null data is accepted with a count of 0 and leaves a header alone: 44 bytes, of which the RIFF
  // size counts 36. It also replaces the longer file already at this path.
  ASSERT_EQ(write_wav(p, nullptr, 0, 16, 1, 44100), 0);
  const std::string empty = read(p);
  ASSERT_EQ(empty.size(), 44u);
  EXPECT_EQ(empty.substr(4, 4), le32(36));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temp left

  // The written file reads back.
  ASSERT_EQ(write_wav(p, samples.data(), 6, 16, 1, 22050), 0);
  WaveFormat fmt;
  int32_t bytes = 0;
  // No extra frames are asked for, so the buffer can be compared with the samples as a whole.
  auto back = read_wav(p, fmt, 0, bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, samples);
  EXPECT_EQ(fmt.sample_rate, 22050u);

  EXPECT_EQ(write_wav(dir_ + "/no/such/folder/out.wav", samples.data(), 6, 16, 1, 44100), -1);
  EXPECT_EQ(write_wav(dir_ + "\\out2.wav", samples.data(), 6, 16, 1, 44100), 0);  // "\" is a separator
  EXPECT_TRUE(fs::exists(dir_ + "/out2.wav"));
}

TEST_F(WaveFiles, NewFilesAreWrittenWholeAndOldOnesReplacedWhole) {
  const std::vector<int16_t> samples = {1, -1, 1000};
  // A bad address: the write of the data fails part-way.
  const void* unreadable = reinterpret_cast<const void*>(uintptr_t{16});
  struct Case {
    const char* name;
    bool existed;
    bool good_data;
    bool written;
    // For an existing file a failed write must leave the old bytes, neither an empty file nor the
    // new header alone.
    std::string left;  // the bytes at the path afterwards ("" : no file)
  };
  const std::string header = "head";
  const Case cases[] = {
      {"new file", false, true, true, header + pcm(samples)},
      {"new file, failed write", false, false, false, ""},
      {"old file replaced", true, true, true, header + pcm(samples)},
      {"old file, failed write", true, false, false, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from an empty directory, so the file count at its end covers that row alone.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    const std::string p = dir_ + "/note.wav";
    if (c.existed) {
      write("note.wav", "old");
      // A link to the old file: it keeps the old bytes whatever happens.
      fs::create_hard_link(p, dir_ + "/old");
    }
    const std::string data = pcm(samples);
    // The header is readable in every row and only the data address is bad. The bad rows ask for
    // 64 bytes, because a count of 0 would give no reason to touch that address.
    EXPECT_EQ(write_new_file(p, header.data(), header.size(), c.good_data ? data.data() : unreadable,
                             c.good_data ? data.size() : 64),
              c.written);
    EXPECT_EQ(fs::exists(p), !c.left.empty());
    if (!c.left.empty()) {
      EXPECT_EQ(read(p), c.left);
    }
    // Both names lead to one file until the path is replaced. Had the writer changed the old file
    // in place, the new bytes would show through the link as well.
    if (c.existed) {
      EXPECT_EQ(read(dir_ + "/old"), "old");
    }
    // No temporary file is left beside it.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
    // One file is expected at the path if anything is left there, and one more for the link. A
    // failed write over an old file leaves 1 + 1 = 2, and a failed new file leaves none.
    EXPECT_EQ(files, (c.left.empty() ? 0u : 1u) + (c.existed ? 1u : 0u));
  }
}

TEST_F(WaveFiles, CutAndDamagedFilesAreReadWithinTheirBytes) {
  // Every prefix of valid files, and copies with single bytes changed, go
  // through the readers; the sanitizer build catches any read past a buffer.
  const std::vector<int16_t> samples = {1, 2, 3, 4, 5, 6, 7, 8};
  FreqTable table;
  table.freq = {220.0, 221.0};
  table.amp = {1.0, 2.0};
  table.average = 220.5;
  PitchGrid grid;
  build_pitch_grid(grid, 440.0, 44100, kLargestWindow);
  // No t.wav is ever created here: its name only leads to the table files t_wav.frq and t_wav.frt
  // beside it.
  ASSERT_TRUE(write_frq(dir_ + "/t.wav", table));
  ASSERT_TRUE(write_frt(dir_ + "/t.wav", table, grid));
  const struct { std::string name, bytes; } files[] = {
      {"w.wav", riff(chunk("fmt ", fmt_body(2, 44100, 16)) + chunk("LIST", "abc") + chunk("data", pcm(samples)))},
      {"a.aiff", aiff(2, 4, 16, 44100, samples)},
      {"t_wav.frq", read(dir_ + "/t_wav.frq")},
      {"t_wav.frt", read(dir_ + "/t_wav.frt")},
  };
  testing::internal::CaptureStdout();
  for (const auto& f : files) {
    std::vector<std::string> variants;
    // A file of n bytes gives n prefixes, from empty to one byte short, and 3n altered copies. The
    // 70 bytes of the AIFF file make 280 variants.
    for (size_t len = 0; len < f.bytes.size(); ++len) variants.push_back(f.bytes.substr(0, len));
    for (size_t at = 0; at < f.bytes.size(); ++at)
      for (char v : {'\x00', '\x7f', '\xff'}) {
        // A fresh copy for each value, so a variant differs from the valid file in at most one
        // byte.
        std::string b = f.bytes;
        b[at] = v;
        variants.push_back(b);
      }
    for (const std::string& v : variants) {
      write(f.name, v);
      WaveFormat fmt;
      int32_t bytes = 0;
      if (f.name == "w.wav" || f.name == "a.aiff") {
        auto buffer = f.name == "w.wav" ? read_wav(dir_ + "/" + f.name, fmt, 16, bytes)
                                        : read_aiff(dir_ + "/" + f.name, fmt, 16, bytes);
        // Either outcome is accepted for a damaged file; a returned buffer must still have space
        // for the reported bytes and 16 more frames.
        if (buffer) {
          // The data and its room lie inside the buffer.
          ASSERT_LE(static_cast<size_t>(bytes) + 16u * fmt.block_align, buffer->size() * 2);
          std::vector<double> out(64);
          // Starts 4 frames before the data and can run past its end, with a channel count that
          // may itself be damaged.
          samples_to_double(out.data(), *buffer, -4, 64, fmt.channels);
        }
      } else if (f.name == "t_wav.frq") {
        if (auto t = read_frq(dir_ + "/t.wav")) {
          // The two columns are used in pairs, so a table that loads from a damaged file must
          // still have equal lengths.
          ASSERT_EQ(t->freq.size(), t->amp.size());
        }
      } else {
        if (auto t = read_frt(dir_ + "/t.wav")) {
          ASSERT_EQ(t->freq.size(), t->amp.size());
        }
      }
    }
  }
  testing::internal::GetCapturedStdout();
}

TEST(WaveHelpers, SamplesToDouble) {
  const std::vector<int16_t> stereo = {10, -10, 20, -20, 30, -30};
  double out[6];
  // Positions count frames and only the first channel is taken: frames -2 and -1 give 0, frames 0
  // to 2 give 10, 20 and 30, and frame 3 lies past the end and gives 0.
  samples_to_double(out, stereo, -2, 6, 2);
  EXPECT_EQ(std::vector<double>(out, out + 6), (std::vector<double>{0, 0, 10, 20, 30, 0}));
  // With one channel the same data has six frames, so frames 4 and 5 are read and frame 6 is
  // filled with 0.
  samples_to_double(out, stereo, 4, 3, 1);
  EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{30, -30, 0}));
}

}  // namespace
