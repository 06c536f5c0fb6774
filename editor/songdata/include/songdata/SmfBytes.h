// The byte level of Standard MIDI Files: the writers that append big-endian
// numbers, variable-length quantities and meta texts to a growing track
// buffer, and a bounded reader over a whole file held in memory.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

using SmfBuffer = std::vector<uint8_t>;

// The largest value a variable-length quantity of four bytes holds.
inline constexpr int32_t kSmfMaxVarLen = 0x0FFFFFFF;

// Writers. Every one clamps what it cannot encode instead of wrapping it: a
// negative value writes 0, a value above the field's range writes the
// field's largest value.
void AppendBE32(SmfBuffer& buf, int32_t v);
void AppendBE24(SmfBuffer& buf, int32_t v);   // tempo values, at most FFFFFF
void AppendBE16(SmfBuffer& buf, int16_t v);
void Append14Bit(SmfBuffer& buf, int32_t v);  // low 7 bits first, at most 16383
void AppendVarLen(SmfBuffer& buf, int64_t v);  // at most four bytes
void AppendByte(SmfBuffer& buf, uint8_t b);
void AppendBytes(SmfBuffer& buf, std::string_view bytes);
// FF, type, the length of the text's CP932 bytes and those bytes.
void AppendMetaText(SmfBuffer& buf, uint8_t type, std::string_view utf8);
// "MTrk", the data length and the data.
void AppendTrackChunk(SmfBuffer& file, const SmfBuffer& data);
// "MThd" 6, format 1, the number of tracks, 480 ticks per quarter note.
void AppendSmfHeader(SmfBuffer& file, int16_t tracks);

// Thrown by SmfReader when a read would pass the end of the file.
class SmfEndOfFile : public std::runtime_error {
 public:
  SmfEndOfFile() : std::runtime_error("unexpected end of the MIDI file") {}
};

// Reads from the current position of a file held in memory; no read ever
// passes the end (SmfEndOfFile instead).
class SmfReader {
 public:
  explicit SmfReader(std::string bytes) : bytes_(std::move(bytes)) {}

  bool AtEnd() const { return pos_ >= bytes_.size(); }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return bytes_.size() - pos_; }

  uint8_t ReadByte();
  int32_t ReadBE32();  // the four bytes as a signed 32-bit number
  uint32_t ReadBE32Unsigned();
  int16_t ReadBE16();  // values from 8000 hex are negative
  int32_t ReadBE24();
  // A variable-length quantity of at most four bytes (a fourth byte ends it
  // whatever its top bit), so the value never exceeds kSmfMaxVarLen.
  int32_t ReadVarLen();
  int32_t ReadVarLenCounted(int16_t& count);
  std::string ReadBytes(size_t n);
  // Whether the next four bytes are tag; they are consumed either way (as many
  // as there are).
  bool ReadTag(std::string_view tag);
  // Drops n bytes, or the rest of the file when fewer remain.
  void SkipClamped(uint64_t n);

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

}  // namespace nesk
