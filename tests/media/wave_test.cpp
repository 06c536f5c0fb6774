/*
 * Feeds hand-built byte strings to ParseWave and raw port names to StableMidiPortName, with no
 * file or device involved. WaveBytes makes ordinary WAVE images, Bytes and PutLe the parts it does
 * not cover, and the tests patch, cut or extend the results. Accepted input is judged by the
 * decoded 16-bit samples, refused input only by the false result.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "media/MidiSystemPorts.h"
#include "media/WaveFile.h"
#include "media_test_util.h"

namespace nesk {
namespace {

using test::PutLe;
using test::WaveBytes;

// Appends one char per value, so zero bytes stay in the string and 0xFF becomes a single byte. A
// plain literal would end at its first zero.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += char(v);
  return s;
}

TEST(WaveFile, ConvertsEachSampleFormatTo16Bits) {
  std::string float_data;
  // PutLe takes an integer, so the bit pattern of the float is copied out unchanged. A cast would
  // turn 0.5 into 0.
  for (float f : {0.5f, -1.0f, 2.0f}) {
    uint32_t raw;
    std::memcpy(&raw, &f, 4);
    PutLe(float_data, raw, 4);
  }
  // An extensible header naming PCM in its sub-format.
  std::string ext_fmt;
  // The fields add up to 40 bytes, the size of an extensible fmt chunk. Its tag 0xFFFE does not
  // give the sample format; that comes from the sub-format further down.
  PutLe(ext_fmt, 0xFFFE, 2);
  PutLe(ext_fmt, 1, 2);
  PutLe(ext_fmt, 8000, 4);
  PutLe(ext_fmt, 16000, 4);
  PutLe(ext_fmt, 2, 2);
  PutLe(ext_fmt, 16, 2);
  PutLe(ext_fmt, 22, 2);
  PutLe(ext_fmt, 16, 2);
  PutLe(ext_fmt, 0, 4);
  PutLe(ext_fmt, 1, 2);  // sub-format: PCM
  // These 14 bytes are not the standard tail of the PCM identifier, so the case passes only while
  // the parser accepts the sub-format without comparing its tail.
  ext_fmt += std::string(14, '\x01');
  std::string extensible = "RIFF" + Bytes({0, 0, 0, 0}) + "WAVEfmt " + Bytes({int(ext_fmt.size()), 0, 0, 0}) + ext_fmt + "data" + Bytes({2, 0, 0, 0, 0x34, 0x12});

  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int16_t> samples;
  };
  // Eight-bit samples are centred on 0x80 and scaled by 256, so 0xFF gives 127 * 256. Floats scale
  // by 32767: 0.5 gives 16383.5, rounded to 16384, and 2.0 is held at 32767. In the last case the
  // three bytes present hold one whole sample, and the odd byte 6 is dropped.
  const Case cases[] = {
      {"8-bit unsigned", WaveBytes(1, 1, 8000, 8, Bytes({0x80, 0xFF, 0x00})), {0, 127 * 256, -32768}},
      {"16-bit", WaveBytes(1, 1, 8000, 16, Bytes({0x34, 0x12, 0x00, 0x80})), {0x1234, -32768}},
      {"24-bit keeps the top bytes", WaveBytes(1, 1, 8000, 24, Bytes({0xAA, 0x34, 0x12})), {0x1234}},
      {"32-bit keeps the top bytes", WaveBytes(1, 1, 8000, 32, Bytes({1, 2, 0x34, 0x12})), {0x1234}},
      {"float, clipped", WaveBytes(3, 1, 8000, 32, float_data), {16384, -32767, 32767}},
      {"stereo", WaveBytes(1, 2, 8000, 16, Bytes({1, 0, 2, 0})), {1, 2}},
      {"extensible", extensible, {0x1234}},
      {"data size beyond the file is cut", WaveBytes(1, 1, 8000, 16, Bytes({5, 0, 6}), 1000), {5}},
  };
  for (const Case& c : cases) {
    WaveData wave;
    ASSERT_TRUE(ParseWave(c.bytes, wave)) << c.what;
    EXPECT_EQ(wave.samples, c.samples) << c.what;
  }
}

TEST(WaveFile, SkipsOtherChunksWithTheirPadByte) {
  std::string wave = WaveBytes(1, 1, 8000, 16, Bytes({7, 0}));
  // Insert an odd-sized "LIST" chunk between fmt and data.
  size_t data_at = wave.find("data");
  // The size field says 3, but the chunk takes 8 + 3 + 1 = 12 bytes. A parser that forgot the pad
  // byte would look for the next chunk one byte early and miss "data".
  wave.insert(data_at, "LIST" + Bytes({3, 0, 0, 0}) + "abc" + Bytes({0}));
  WaveData out;
  ASSERT_TRUE(ParseWave(wave, out));
  EXPECT_EQ(out.samples, std::vector<int16_t>{7});
  EXPECT_EQ(out.sample_rate, 8000u);
}

TEST(WaveFile, RejectsBrokenAndUnplayableFiles) {
  std::string good = WaveBytes(1, 1, 8000, 16, Bytes({1, 0}));
  std::string data_first = "RIFF" + Bytes({0, 0, 0, 0}) + "WAVEdata" + Bytes({2, 0, 0, 0, 1, 0});
  // The size is odd and the largest 32 bits can hold. Adding the pad byte in 32-bit arithmetic
  // would wrap it to 0.
  std::string huge_chunk = "RIFF" + Bytes({0, 0, 0, 0}) + "WAVEjunk" + Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + "xx";
  // The pad byte is absent, so stepping over this chunk leads one byte past the end of the file.
  std::string odd_tail = "RIFF" + Bytes({0, 0, 0, 0}) + "WAVEjunk" + Bytes({1, 0, 0, 0}) + "x";
  std::string bad_align = good;
  // Offset 32 is 12 bytes of RIFF header, 8 of chunk header and 12 into fmt. One 16-bit channel
  // needs a block align of 2.
  bad_align[32] = 4;  // block align field
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"not RIFF", "RIFX" + good.substr(4)},
      {"header only", good.substr(0, 12)},
      {"fmt cut short", good.substr(0, 30)},
      {"no data chunk", good.substr(0, 36)},
      {"data before fmt", data_first},
      {"chunk size beyond the file", huge_chunk},
      {"odd chunk at the very end", odd_tail},
      {"no channels", WaveBytes(1, 0, 8000, 16, "")},
      {"12-bit", WaveBytes(1, 1, 8000, 12, Bytes({1, 0}))},
      {"64-bit float", WaveBytes(3, 1, 8000, 64, std::string(8, '\0'))},
      {"zero rate", WaveBytes(1, 1, 0, 16, Bytes({1, 0}))},
      {"block align not matching", bad_align},
  };
  for (const auto& [what, bytes] : cases) {
    WaveData wave;
    EXPECT_FALSE(ParseWave(bytes, wave)) << what;
  }
  // Every prefix of a good file reads or fails without reading past its end.
  for (size_t n = 0; n < good.size(); ++n) {
    WaveData wave;
    // The result is ignored because a cut inside the data may still leave a playable file.
    ParseWave(std::string_view(good).substr(0, n), wave);
  }
}

TEST(MidiPortNames, DropTheSequencerNumbersAndAnythingAfterANul) {
  // The ending goes only when both sides of the colon are numbers, so "Synth 2" and "Synth a:0"
  // stay whole. The last name is built with its length, 10, since a string made from the bare
  // literal would stop at the zero byte.
  const std::pair<std::string, std::string> cases[] = {
      {"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
      {"USB Keys:USB Keys MIDI 1 128:12", "USB Keys:USB Keys MIDI 1"},
      {"Synth 2", "Synth 2"},
      {"Synth a:0", "Synth a:0"},
      {std::string("Keys\0 20:0", 10), "Keys"},
  };
  for (const auto& [raw, stable] : cases) EXPECT_EQ(StableMidiPortName(raw), stable) << raw;
}

}  // namespace
}  // namespace nesk
