/*
 * Builds WAV files, AIFF files and frequency tables as byte strings, so that sizes and counts in
 * them can be made to disagree with the data that follows. Small builders append integers, wrap
 * them in chunks and join the chunks to a file image. The image goes into a scratch folder that
 * each file test creates for itself, and the reader is then judged by its return value, its output
 * vector and its header fields. The last tests do the same for frequency tables, whose file name
 * is derived from the path of the wave file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "voice_bank_test_util.h"
#include "songdata/FreqTableFile.h"
#include "songdata/SampleRead.h"

namespace nesk {
namespace {

using test::ScratchDir;
using test::WriteBytes;

// Low byte first, so Le(b, 480, 2) appends E0 01. Bits above the requested width are dropped, and
// more than 4 bytes would shift a 32-bit value too far.
void Le(std::string& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// High byte first, the order AIFF uses: Be(b, 0xAC4400, 3) appends AC 44 00.
void Be(std::string& b, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A canonical WAV: 44-byte header, then the data bytes as given.
std::string Wav(int channels, int bits, uint32_t dataSizeField, const std::string& data) {
  std::string b = "RIFF";
  // The RIFF size leaves out its own 8 bytes of tag and size, so it is 44 - 8 = 36 plus the data.
  // It follows the real data length, while the data chunk's size field below is whatever the
  // caller passes.
  Le(b, static_cast<uint32_t>(36 + data.size()), 4);
  b += "WAVEfmt ";
  Le(b, 16, 4);
  Le(b, 1, 2);
  Le(b, static_cast<uint32_t>(channels), 2);
  Le(b, 44100, 4);
  // Stereo 16-bit gives 44100 * 2 * 16 / 8 = 176400 bytes per second and, on the next line, 4
  // bytes per frame. With bits = 0 both fields become 0.
  Le(b, static_cast<uint32_t>(44100 * channels * bits / 8), 4);
  Le(b, static_cast<uint32_t>(channels * bits / 8), 2);
  Le(b, static_cast<uint32_t>(bits), 2);
  b += "data";
  Le(b, dataSizeField, 4);
  return b + data;
}

// 16-bit little-endian samples 0, 1, 2, ...
std::string Ramp(int count) {
  std::string d;
  for (int i = 0; i < count; ++i) Le(d, static_cast<uint32_t>(i), 2);
  return d;
}

// The size counts the body only. No pad byte is added after an odd body, which IFF would require,
// so callers pass bodies of even length.
std::string Chunk(const char* id, const std::string& body) {
  std::string b = id;
  Be(b, static_cast<uint32_t>(body.size()), 4);
  return b + body;
}

// The sample rate is an 80-bit extended float: exponent with bias 16383, then a 64-bit mantissa of
// which only the top three bytes are passed. By default 0x400E is an exponent of 15, which makes
// the top 16 mantissa bits the whole number 0xAC44 = 44100.
std::string Comm(int channels, int32_t frames, int bits, uint16_t exponent = 0x400E,
                 uint32_t mantissa = 0xAC4400) {
  std::string c;
  Be(c, static_cast<uint32_t>(channels), 2);
  Be(c, static_cast<uint32_t>(frames), 4);
  Be(c, static_cast<uint32_t>(bits), 2);
  Be(c, exponent, 2);
  Be(c, mantissa, 3);
  // Five zero bytes finish the mantissa and bring the body to the 18 bytes of a COMM chunk.
  c.append(5, '\0');
  return Chunk("COMM", c);
}

// The 8 zero bytes are the offset and block size fields that precede the sound data.
std::string Ssnd(const std::string& sound) { return Chunk("SSND", std::string(8, '\0') + sound); }

std::string Aiff(const std::string& chunks) {
  std::string b = "FORM";
  // The 4 counts the form type "AIFF", which lies inside the FORM chunk.
  Be(b, static_cast<uint32_t>(4 + chunks.size()), 4);
  return b + "AIFF" + chunks;
}

// Frames whose channel c holds 1000 * c + frame number, big-endian.
std::string AiffFrames(int frames, int channels) {
  std::string s;
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) Be(s, static_cast<uint32_t>(1000 * c + f), 2);
  }
  return s;
}

// AIFF images are stored as s.wav too, so the tests using them also show that the format is told
// by the content and not by the extension.
int32_t ReadBytes(const ScratchDir& dir, const std::string& bytes, WaveInfo& info,
                  std::vector<int16_t>& samples) {
  WriteBytes(dir / "s.wav", bytes);
  return ReadWaveFile(info, samples, dir / "s.wav");
}

TEST(ReadWaveFile, CanonicalWav) {
  ScratchDir dir;
  WaveInfo info;
  std::vector<int16_t> samples;
  // Stereo, 1000 frames: every sample, interleaved.
  ASSERT_EQ(ReadBytes(dir, Wav(2, 16, 4000, Ramp(2000)), info, samples), 2000);
  // For WAV the count covers the values of both channels: 1000 frames of 2 give 2000.
  ASSERT_EQ(samples.size(), 2000u);
  EXPECT_EQ(samples[1999], 1999);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.sampleRate, 44100);
  EXPECT_EQ(std::string(info.data.data(), 4), "data");
  // A data size of 0 is taken from the file length.
  ASSERT_EQ(ReadBytes(dir, Wav(1, 16, 0, Ramp(1000)), info, samples), 1000);
  EXPECT_EQ(info.dataSize, 2000);
}

// A refused WAV returns 0 without throwing and leaves exactly one zero sample. The vector starts
// with five 7s so that this replacement can be seen.
TEST(ReadWaveFile, WavSizesTheFileCannotHoldAreRefused) {
  ScratchDir dir;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"data size beyond the file", Wav(1, 16, 4000, Ramp(1000))},
      {"odd data size", Wav(1, 16, 2001, Ramp(1000) + "x")},
      {"8-bit samples read as 16-bit", Wav(1, 8, 1000, std::string(1000, 'a'))},
      {"no bits per sample", Wav(1, 0, 2000, Ramp(1000))},
      {"data size of 2^30", Wav(1, 16, 1u << 30, Ramp(10))},
      {"header only", Wav(1, 16, 0, "")},
      {"cut inside the header", Wav(1, 16, 0, "").substr(0, 20)},
  };
  for (const Case& c : cases) {
    WaveInfo info;
    std::vector<int16_t> samples(5, 7);
    EXPECT_EQ(ReadBytes(dir, c.bytes, info, samples), 0) << c.what;
    EXPECT_EQ(samples, std::vector<int16_t>{0}) << c.what;
  }
}

// When the file is missing or its format is not recognised, the vector stays as it was, unlike
// with a refused WAV. The calls share one vector, so the check at the end covers them all.
TEST(ReadWaveFile, MissingOrUnknownFiles) {
  ScratchDir dir;
  WaveInfo info;
  std::vector<int16_t> samples(3, 7);
  EXPECT_EQ(ReadWaveFile(info, samples, dir / "missing.wav"), 0);
  EXPECT_EQ(ReadWaveFile(info, samples, ""), 0);
  EXPECT_EQ(ReadBytes(dir, "OggS and some other bytes, enough for a header.....", info, samples), 0);
  EXPECT_EQ(ReadBytes(dir, "RIFF", info, samples), 0);
  EXPECT_EQ(samples, std::vector<int16_t>(3, 7));
}

TEST(ReadWaveFile, Aiff) {
  ScratchDir dir;
  WaveInfo info;
  std::vector<int16_t> samples;
  // Mono 16-bit, 500 frames, after a chunk the reader skips.
  ASSERT_EQ(ReadBytes(dir, Aiff(Chunk("NAME", "ab") + Comm(1, 500, 16) + Ssnd(AiffFrames(500, 1))),
                      info, samples),
            500);
  ASSERT_EQ(samples.size(), 500u);
  EXPECT_EQ(samples[0], 0);
  EXPECT_EQ(samples[499], 499);
  EXPECT_EQ(info.sampleRate, 44100);
  // One mono 16-bit frame takes 2 bytes, hence 500 * 2 = 1000 bytes of data and 44100 * 2 = 88200
  // bytes per second.
  EXPECT_EQ(info.blockAlign, 2);
  EXPECT_EQ(info.dataSize, 1000);
  EXPECT_EQ(info.byteRate, 88200);
  // Stereo: the left channel, and bits per sample counted over both channels.
  ASSERT_EQ(ReadBytes(dir, Aiff(Comm(2, 300, 16, 0x400D, 0xBB8000) + Ssnd(AiffFrames(300, 2))), info,
                      samples),
            300);
  // Were the channels still interleaved, index 7 would be frame 3 of the right channel, 1003.
  EXPECT_EQ(samples[7], 7);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.bitsPerSample, 32);
  EXPECT_EQ(info.blockAlign, 4);
  // 0x400D is an exponent of 14, one less than the default, so 0xBB80 = 48000 is halved to 24000.
  EXPECT_EQ(info.sampleRate, 24000);
}

// Unlike a bad WAV, a bad AIFF is reported by an exception.
TEST(ReadWaveFile, MalformedAiffRaisesAnError) {
  ScratchDir dir;
  std::string hugeChunk = "FORM....AIFFCOMM";
  // 0x80000000 is one more than the largest signed 32-bit value.
  Be(hugeChunk, 0x80000000u, 4);
  const std::string sound = AiffFrames(100, 1);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The cuts are counted from the layout: 30 bytes are the 12-byte FORM start, an 8-byte chunk
  // header and 10 of COMM's 18 bytes, and 100 bytes end within the sound data. The sound is 200
  // bytes, so 200 mono frames would need twice as much.
  const Case cases[] = {
      {"chunk size beyond 31 bits", hugeChunk + std::string(20, '\0')},
      {"COMM cut short", Aiff(Comm(1, 100, 16)).substr(0, 30)},
      {"SSND larger than the file", Aiff(Comm(1, 100, 16) + Ssnd(sound)).substr(0, 100)},
      {"fewer frames than COMM says", Aiff(Comm(1, 200, 16) + Ssnd(sound))},
      {"frames but no SSND", Aiff(Comm(1, 100, 16))},
      {"negative frame count", Aiff(Comm(1, -5, 16) + Ssnd(sound))},
      {"rate out of range", Aiff(Comm(1, 100, 16, 0x7FFF) + Ssnd(sound))},
      {"8-bit frames need two bytes each", Aiff(Comm(1, 100, 8) + Ssnd(std::string(100, 'x')))},
      {"no bytes per frame", Aiff(Comm(0, 100, 16) + Ssnd(sound))},
  };
  for (const Case& c : cases) {
    WaveInfo info;
    std::vector<int16_t> samples;
    EXPECT_THROW(ReadBytes(dir, c.bytes, info, samples), SampleReadError) << c.what;
  }
}

// Every cut of a valid file and random bytes after a valid start either read
// or fail cleanly; the sanitizer build checks that nothing is read out of bounds.
TEST(ReadWaveFile, TruncatedAndRandomFilesNeverReadOutOfBounds) {
  ScratchDir dir;
  const std::string files[] = {Wav(1, 16, 200, Ramp(100)),
                               Aiff(Chunk("NAME", "abcd") + Comm(2, 50, 16) + Ssnd(AiffFrames(50, 2)))};
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(12345);
  for (const std::string& whole : files) {
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
      WaveInfo info;
      std::vector<int16_t> samples;
      try {
        int32_t n = ReadBytes(dir, whole.substr(0, cut), info, samples);
        // A negative count would turn into a huge size_t and fail here as well.
        EXPECT_LE(static_cast<size_t>(n), samples.size());
      } catch (const SampleReadError&) {
      }
    }
    for (int round = 0; round < 200; ++round) {
      // 12 bytes keep the outer tag, the size and "WAVE" or "AIFF", so the random bytes land where
      // the chunks are parsed.
      std::string bytes = whole.substr(0, 12);
      const size_t extra = rng() % 80;
      for (size_t i = 0; i < extra; ++i) bytes.push_back(static_cast<char>(rng() & 0xFF));
      WaveInfo info;
      std::vector<int16_t> samples;
      try {
        int32_t n = ReadBytes(dir, bytes, info, samples);
        EXPECT_LE(static_cast<size_t>(n), samples.size());
      } catch (const SampleReadError&) {
      }
    }
  }
}

// Only a lower-case ".wav" turns into "_wav", but it does so wherever it stands in the path,
// folder names included.
TEST(FrqFile, TableNames) {
  EXPECT_EQ(FrqFileName("a.wav"), "a_wav.frq");
  EXPECT_EQ(FrqFileName("a.aiff"), "a.aiff.frq");
  EXPECT_EQ(FrqFileName("a.WAV"), "a.WAV.frq");
  EXPECT_EQ(FrqFileName("x.wav.frq\\a.wav"), "x_wav.frq\\a_wav.frq");
}

TEST(FrqFile, WriteThenReadKeepsHeaderAndValues) {
  ScratchDir dir;
  FrqHeader h;
  h.magic = {'N', 'O', 'T', 'F', 'R', 'E', 'Q', '!'};  // the magic is not checked
  h.freq_avg = 220.5;
  h.reserved1 = {1, 2, 3, 4, 5, 6, 7, 8};
  h.length = 3;
  const std::vector<double> values = {220, 0.5, 221, 0.25, 55, 0};
  ASSERT_TRUE(WriteFrqFile(h, values, dir / "a.wav"));
  // The header takes 40 bytes, and each of the 3 frames two doubles of 8 bytes, 88 in all.
  EXPECT_EQ(test::FileBytes(dir / "a_wav.frq").size(), 40u + 16 * 3);
  FrqHeader back;
  std::vector<double> read;
  ASSERT_TRUE(ReadFrqFile(back, read, dir / "a.wav"));
  EXPECT_EQ(back.magic, h.magic);
  EXPECT_EQ(back.step, 256);
  EXPECT_EQ(back.freq_avg, 220.5);
  EXPECT_EQ(back.reserved1, h.reserved1);
  EXPECT_EQ(back.length, 3);
  EXPECT_EQ(read, values);
}

// 4095 is the longest table read; 4096 is refused even though the file holds that many frames. A
// failed read leaves the caller's two values in place, a good one replaces them with two per
// frame.
TEST(FrqFile, LengthsOutsideTheRangeOrBeyondTheFileAreNotRead) {
  ScratchDir dir;
  struct Case {
    int32_t length;
    size_t frames;  // frames actually in the file
    bool read;
  };
  const Case cases[] = {{4095, 4095, true}, {4096, 4096, false}, {0, 0, false},
                        {-1, 1, false},     {10, 5, false}};
  for (const Case& c : cases) {
    FrqHeader h;
    h.length = c.length;
    std::string bytes = "FREQ0003";
    Le(bytes, 256, 4);
    // These 24 bytes fill the header between the step and the length, which starts at byte 36.
    bytes.append(24, '\0');
    Le(bytes, static_cast<uint32_t>(c.length), 4);
    bytes.append(16 * c.frames, '\0');
    WriteBytes(dir / "a_wav.frq", bytes);
    FrqHeader back;
    std::vector<double> values = {1, 2};
    EXPECT_EQ(ReadFrqFile(back, values, dir / "a.wav"), c.read) << c.length;
    EXPECT_EQ(values.size(), c.read ? 2 * c.frames : 2u) << c.length;
  }
  FrqHeader back;
  std::vector<double> values;
  WriteBytes(dir / "e_wav.frq", "");
  // An empty file, a missing one, a name Windows does not allow and an empty path all give false.
  for (const std::string& p : {dir / "e.wav", dir / "none.wav", dir / "*.wav", std::string()}) {
    EXPECT_FALSE(ReadFrqFile(back, values, p)) << p;
  }
  EXPECT_FALSE(WriteFrqFile(back, values, dir / "*.wav"));
  EXPECT_FALSE(WriteFrqFile(back, values, ""));
}

TEST(FrqFile, SavingOverATableKeepsThePreviousOneAsBackup) {
  ScratchDir dir;
  FrqHeader h;
  h.length = 1;
  ASSERT_TRUE(WriteFrqFile(h, {100, 1}, dir / "a.wav"));
  EXPECT_FALSE(std::filesystem::exists(dir / "a_wav.bak"));
  const std::string first = test::FileBytes(dir / "a_wav.frq");
  ASSERT_TRUE(WriteFrqFile(h, {200, 1}, dir / "a.wav"));
  EXPECT_EQ(test::FileBytes(dir / "a_wav.bak"), first);
  // Taken before the third save, because the backup is overwritten each time and holds just the
  // table before the latest.
  const std::string second = test::FileBytes(dir / "a_wav.frq");
  ASSERT_TRUE(WriteFrqFile(h, {300, 1}, dir / "a.wav"));
  EXPECT_EQ(test::FileBytes(dir / "a_wav.bak"), second);
  FrqHeader back;
  std::vector<double> values;
  ASSERT_TRUE(ReadFrqFile(back, values, dir / "a.wav"));
  EXPECT_EQ(values[0], 300);
}

}  // namespace
}  // namespace nesk
