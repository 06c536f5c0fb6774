/*
 * Writes and reads the big-endian pieces of a Standard MIDI File. The writers append to a buffer
 * and bring values outside a field's range to its edge; a track's data is built in its own buffer
 * first, because AppendTrackChunk puts its length in front. SmfReader moves one position forward
 * through its bytes: the number and byte reads throw SmfEndOfFile when data runs out, while
 * ReadTag and SkipClamped stop at the end.
 */
#include "songdata/SmfBytes.h"

#include "platform/text_codec.h"

namespace nesk {

namespace {

int64_t Clamp(int64_t v, int64_t hi) { return v < 0 ? 0 : v > hi ? hi : v; }

}  // namespace

void AppendBE32(SmfBuffer& buf, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v < 0 ? 0 : v);
  for (int shift = 24; shift >= 0; shift -= 8) buf.push_back(static_cast<uint8_t>(u >> shift));
}

void AppendBE24(SmfBuffer& buf, int32_t v) {
  uint32_t u = static_cast<uint32_t>(Clamp(v, 0xFFFFFF));
  for (int shift = 16; shift >= 0; shift -= 8) buf.push_back(static_cast<uint8_t>(u >> shift));
}

void AppendBE16(SmfBuffer& buf, int16_t v) {
  uint16_t u = static_cast<uint16_t>(v < 0 ? 0 : v);
  buf.push_back(static_cast<uint8_t>(u >> 8));
  buf.push_back(static_cast<uint8_t>(u));
}

// Low seven bits first, unlike the other writers: 8192 gives the bytes 0 and 64.
void Append14Bit(SmfBuffer& buf, int32_t v) {
  int64_t u = Clamp(v, 16383);
  buf.push_back(static_cast<uint8_t>(u & 127));
  buf.push_back(static_cast<uint8_t>((u / 128) & 127));
}

// Seven bits a byte, the highest group first, with the top bit set on every byte but the last: 480
// gives 0x83 0x60. The clamp keeps the value within the four groups.
void AppendVarLen(SmfBuffer& buf, int64_t v) {
  uint32_t u = static_cast<uint32_t>(Clamp(v, kSmfMaxVarLen));
  uint8_t groups[4];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(u & 0x7F);
    u >>= 7;
  } while (u != 0);
  while (n > 1) buf.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  buf.push_back(groups[0]);
}

void AppendByte(SmfBuffer& buf, uint8_t b) { buf.push_back(b); }

void AppendBytes(SmfBuffer& buf, std::string_view bytes) {
  buf.insert(buf.end(), bytes.begin(), bytes.end());
}

void AppendMetaText(SmfBuffer& buf, uint8_t type, std::string_view utf8) {
  // Converted first, because the length counts the CP932 bytes that are written, not the UTF-8
  // ones.
  std::string ansi = Utf8ToCp932(utf8);
  // A text longer than a length of four bytes can say is cut to that length.
  if (ansi.size() > static_cast<size_t>(kSmfMaxVarLen)) ansi.resize(kSmfMaxVarLen);
  buf.push_back(0xFF);
  buf.push_back(type);
  AppendVarLen(buf, static_cast<int64_t>(ansi.size()));
  AppendBytes(buf, ansi);
}

// Adds no end-of-track event, so data must already hold it.
void AppendTrackChunk(SmfBuffer& file, const SmfBuffer& data) {
  AppendBytes(file, "MTrk");
  AppendBE32(file, static_cast<int32_t>(Clamp(static_cast<int64_t>(data.size()), INT32_MAX)));
  file.insert(file.end(), data.begin(), data.end());
}

// Six bytes of header data: format 1, the track count and 480 ticks per quarter note.
void AppendSmfHeader(SmfBuffer& file, int16_t tracks) {
  AppendBytes(file, "MThd");
  AppendBE32(file, 6);
  AppendBE16(file, 1);
  AppendBE16(file, tracks);
  AppendBE16(file, 480);
}

// --- Reader ------------------------------------------------------------------

uint8_t SmfReader::ReadByte() {
  if (pos_ >= bytes_.size()) throw SmfEndOfFile();
  return static_cast<uint8_t>(bytes_[pos_++]);
}

uint32_t SmfReader::ReadBE32Unsigned() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | ReadByte();
  return v;
}

int32_t SmfReader::ReadBE32() { return static_cast<int32_t>(ReadBE32Unsigned()); }

int16_t SmfReader::ReadBE16() {
  // Two statements, because the order of two ReadByte calls within one expression is not fixed.
  uint16_t hi = ReadByte();
  uint16_t lo = ReadByte();
  return static_cast<int16_t>(static_cast<uint16_t>(hi << 8 | lo));
}

int32_t SmfReader::ReadBE24() {
  int32_t v = 0;
  for (int i = 0; i < 3; ++i) v = (v << 8) | ReadByte();
  return v;
}

// Stops after four bytes even when the fourth asks for more, so the value stays within 28 bits.
// count tells how many bytes were used: 0x83 0x60 gives 3 * 128 + 96 = 480 and a count of 2.
int32_t SmfReader::ReadVarLenCounted(int16_t& count) {
  int32_t v = 0;
  count = 0;
  while (true) {
    uint8_t b = ReadByte();
    ++count;
    v = (v << 7) | (b & 0x7F);
    if ((b & 0x80) == 0 || count == 4) break;
  }
  return v;
}

int32_t SmfReader::ReadVarLen() {
  int16_t count = 0;
  return ReadVarLenCounted(count);
}

std::string SmfReader::ReadBytes(size_t n) {
  // Nothing partial is returned: the position goes to the end before the throw, so later reads
  // find no data either.
  if (n > Remaining()) {
    pos_ = bytes_.size();
    throw SmfEndOfFile();
  }
  std::string out = bytes_.substr(pos_, n);
  pos_ += n;
  return out;
}

// The position moves past the tag even when it differs; with fewer bytes left than the tag has,
// the rest is used up and the answer is false.
bool SmfReader::ReadTag(std::string_view tag) {
  size_t n = tag.size() < Remaining() ? tag.size() : Remaining();
  bool same = n == tag.size() && bytes_.compare(pos_, n, tag) == 0;
  pos_ += n;
  return same;
}

// Compared in 64 bits before the cast, so a huge length ends at the end of the data instead of
// wrapping.
void SmfReader::SkipClamped(uint64_t n) {
  pos_ += n < Remaining() ? static_cast<size_t>(n) : Remaining();
}

}  // namespace nesk
