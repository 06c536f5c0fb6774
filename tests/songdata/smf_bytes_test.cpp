/*
 * Checks the number coding of MIDI files in both directions. The writers are compared byte for
 * byte with hex text, including values too large or negative for their field, which must be
 * clamped. The reader is run up to and past the end of its bytes, where most reads throw but a tag
 * check and a clamped skip do not.
 */
#include <gtest/gtest.h>

#include "midi_test_util.h"
#include "songdata/SmfBytes.h"

namespace nesk {
namespace {

using miditest::Bytes;
using miditest::Hex;

TEST(SmfWriters, EncodeAndClampInsteadOfWrapping) {
  // Lambdas without captures convert to plain function pointers, so one table can hold calls to
  // different writers. A variable-length number has 7 bits per byte, high part first: 480 = 3 *
  // 128 + 96 gives 83 60. The 14-bit form puts the low 7 bits first, so 8192 = 64 * 128 gives 00
  // 40. The length of a meta text counts the CP932 bytes, 2 for a kana that takes 3 in UTF-8.
  struct Case {
    const char* what;
    void (*write)(SmfBuffer&);
    const char* want;
  } cases[] = {
      {"varlen 0", [](SmfBuffer& b) { AppendVarLen(b, 0); }, "00"},
      {"varlen 127", [](SmfBuffer& b) { AppendVarLen(b, 127); }, "7F"},
      {"varlen 128", [](SmfBuffer& b) { AppendVarLen(b, 128); }, "81 00"},
      {"varlen 480", [](SmfBuffer& b) { AppendVarLen(b, 480); }, "83 60"},
      {"varlen 3fff", [](SmfBuffer& b) { AppendVarLen(b, 0x3FFF); }, "FF 7F"},
      {"varlen 4000", [](SmfBuffer& b) { AppendVarLen(b, 0x4000); }, "81 80 00"},
      {"varlen max", [](SmfBuffer& b) { AppendVarLen(b, 0x0FFFFFFF); }, "FF FF FF 7F"},
      {"varlen beyond four bytes", [](SmfBuffer& b) { AppendVarLen(b, 0x10000000); }, "FF FF FF 7F"},
      {"varlen negative", [](SmfBuffer& b) { AppendVarLen(b, -5); }, "00"},
      {"be32", [](SmfBuffer& b) { AppendBE32(b, 0x01020304); }, "01 02 03 04"},
      {"be32 negative", [](SmfBuffer& b) { AppendBE32(b, -1); }, "00 00 00 00"},
      {"be24 tempo 120", [](SmfBuffer& b) { AppendBE24(b, 500000); }, "07 A1 20"},
      {"be24 too slow", [](SmfBuffer& b) { AppendBE24(b, 0x1000000); }, "FF FF FF"},
      {"be24 negative", [](SmfBuffer& b) { AppendBE24(b, -1); }, "00 00 00"},
      {"be16", [](SmfBuffer& b) { AppendBE16(b, 480); }, "01 E0"},
      {"be16 negative", [](SmfBuffer& b) { AppendBE16(b, -2); }, "00 00"},
      {"14 bit centre", [](SmfBuffer& b) { Append14Bit(b, 8192); }, "00 40"},
      {"14 bit top", [](SmfBuffer& b) { Append14Bit(b, 16383); }, "7F 7F"},
      {"14 bit beyond", [](SmfBuffer& b) { Append14Bit(b, 16384); }, "7F 7F"},
      {"14 bit negative", [](SmfBuffer& b) { Append14Bit(b, -1); }, "00 00"},
      {"meta text in CP932", [](SmfBuffer& b) { AppendMetaText(b, 5, "あ"); }, "FF 05 02 82 A0"},
  };
  for (const Case& c : cases) {
    SmfBuffer b;
    c.write(b);
    EXPECT_EQ(Bytes(b), Hex(c.want)) << c.what;
  }
}

TEST(SmfReaderTest, ReadsNumbersAndStopsAtTheEnd) {
  // The count is the number of bytes used up; in the last row the 05 is left unread.
  struct Case {
    const char* bytes;
    int32_t value;
    int16_t count;
  } varlens[] = {
      {"00", 0, 1},
      {"83 60", 480, 2},
      {"FF FF FF 7F", 0x0FFFFFFF, 4},
      // A fourth byte ends the quantity whatever its top bit says.
      {"FF FF FF FF 05", 0x0FFFFFFF, 4},
  };
  for (const Case& c : varlens) {
    SmfReader r(Hex(c.bytes));
    int16_t count = 0;
    EXPECT_EQ(r.ReadVarLenCounted(count), c.value) << c.bytes;
    EXPECT_EQ(count, c.count) << c.bytes;
  }

  // One reader moves through all seven bytes: four, then two, both read as signed numbers, which
  // leaves the lone 81.
  SmfReader r(Hex("80 00 00 00 FF FE 81"));
  EXPECT_EQ(r.ReadBE32(), INT32_MIN);
  EXPECT_EQ(r.ReadBE16(), -2);
  EXPECT_THROW(r.ReadVarLen(), SmfEndOfFile);  // a continuation byte at the end

  SmfReader s(Hex("4D 54 72"));
  // With three bytes left for a four-byte tag the answer is false, not an exception, and the
  // remaining bytes are used up.
  EXPECT_FALSE(s.ReadTag("MTrk"));
  EXPECT_TRUE(s.AtEnd());
  EXPECT_THROW(s.ReadByte(), SmfEndOfFile);

  SmfReader t(Hex("01 02 03"));
  EXPECT_THROW(t.ReadBytes(4), SmfEndOfFile);
  SmfReader u(Hex("01 02 03"));
  // 2^40 does not fit in 32 bits, so the skip must be limited without first narrowing the
  // distance.
  u.SkipClamped(1ULL << 40);
  EXPECT_TRUE(u.AtEnd());
}

}  // namespace
}  // namespace nesk
