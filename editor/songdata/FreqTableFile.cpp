/*
 * Reads and writes the frequency table kept beside a sample: a 40-byte little-endian header
 * followed by two doubles per frame. Both directions derive the table's path from the sample path
 * with FrqFileName and handle the header fields in the same order. Failure is reported by false;
 * writing first copies an existing table to a backup.
 */
#include "songdata/FreqTableFile.h"

#include <cstring>
#include <type_traits>

#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace nesk {
namespace {

// The fields add up to this: magic 8, step 4, average 8, two reserved blocks of 8 each, length 4.
constexpr size_t kHeaderSize = 40;
constexpr int32_t kMaxFrames = 4095;

// Builds the number from its highest byte down, so the result does not depend on the machine's
// byte order: 00 01 00 00 gives the integer 256. The caller must make sure that at + sizeof(T)
// bytes are there.
template <typename T>
T GetLe(const std::string& bytes, size_t at) {
  static_assert(std::is_trivially_copyable_v<T>);
  unsigned char raw[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) raw[i] = static_cast<unsigned char>(bytes[at + i]);
  uint64_t v = 0;
  for (size_t i = sizeof(T); i-- > 0;) v = (v << 8) | raw[i];
  T out;
  if constexpr (sizeof(T) == 8) {
    std::memcpy(&out, &v, 8);
  } else {
    auto v32 = static_cast<uint32_t>(v);
    std::memcpy(&out, &v32, sizeof(T));
  }
  return out;
}

template <typename T>
void PutLe(std::string& bytes, T value) {
  static_assert(sizeof(T) == 4 || sizeof(T) == 8);
  uint64_t v = 0;
  if constexpr (sizeof(T) == 8) {
    std::memcpy(&v, &value, 8);
  } else {
    uint32_t v32;
    std::memcpy(&v32, &value, 4);
    v = v32;
  }
  for (size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// "a.wav" first becomes "a.wav.frq" and then "a_wav.frq". The match is case-sensitive, so "a.WAV"
// gives "a.WAV.frq".
std::string FrqFileName(std::string_view samplePath) {
  std::string name = std::string(samplePath) + ".frq";
  static const std::string from = ".wav.frq";
  size_t p = 0;
  while ((p = name.find(from, p)) != std::string::npos) {
    name[p] = '_';
    p += from.size();
  }
  return name;
}

bool ReadFrqFile(FrqHeader& header, std::vector<double>& values, std::string_view samplePath) {
  if (samplePath.empty()) return false;
  const std::string table = FrqFileName(samplePath);
  if (table.find('*') != std::string::npos || !FileExists(table)) return false;
  std::string bytes;
  if (!ReadWholeFile(table, bytes) || bytes.empty()) return false;
  if (bytes.size() < kHeaderSize) return false;
  FrqHeader h;
  std::memcpy(h.magic.data(), bytes.data(), 8);
  h.step = GetLe<int32_t>(bytes, 8);
  h.freq_avg = GetLe<double>(bytes, 12);
  std::memcpy(h.reserved1.data(), bytes.data() + 20, 8);
  std::memcpy(h.reserved2.data(), bytes.data() + 28, 8);
  h.length = GetLe<int32_t>(bytes, 36);
  // The header is handed over before the length is checked, so a false result may still have
  // changed it; values is untouched until all checks have passed.
  header = h;
  if (h.length < 1 || h.length > kMaxFrames) return false;
  const size_t count = 2 * static_cast<size_t>(h.length);
  // Three frames mean 6 doubles, so at least 40 + 48 = 88 bytes are needed. Extra bytes are
  // ignored.
  if (bytes.size() < kHeaderSize + 8 * count) return false;  // truncated
  values.resize(count);
  for (size_t i = 0; i < count; ++i) values[i] = GetLe<double>(bytes, kHeaderSize + 8 * i);
  return true;
}

bool WriteFrqFile(const FrqHeader& header, const std::vector<double>& values,
                  std::string_view samplePath) {
  if (samplePath.empty()) return false;
  const std::string table = FrqFileName(samplePath);
  if (table.find('*') != std::string::npos) return false;
  std::string bytes;
  bytes.reserve(kHeaderSize + 8 * values.size());
  bytes.append(header.magic.data(), 8);
  PutLe(bytes, header.step);
  PutLe(bytes, header.freq_avg);
  bytes.append(reinterpret_cast<const char*>(header.reserved1.data()), 8);
  bytes.append(reinterpret_cast<const char*>(header.reserved2.data()), 8);
  // The length is written as given, so the caller must supply exactly 2 * header.length values for
  // the table to read back whole.
  PutLe(bytes, header.length);
  for (double v : values) PutLe(bytes, v);

  if (FileExists(table)) {
    // The previous table becomes the backup; it is copied, not moved, so the
    // table itself stays whole until the new one has been written.
    const std::string backup = table.substr(0, table.size() - 4) + ".bak";
    std::string old;
    // Without a complete backup the function gives up here, before the current table is touched.
    // "a_wav.frq" is backed up as "a_wav.bak".
    if (!ReadWholeFile(table, old) || !WriteFileAtomic(backup, old)) return false;
  }
  return WriteFileAtomic(table, bytes);
}

}  // namespace nesk
