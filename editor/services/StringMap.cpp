/*
 * Implements a string map with open addressing and, on top of it, a settings file of key=value
 * lines. Slots hold 1-based indexes into the parallel keys_ and values_ vectors; 0 marks a slot
 * not used since the last Clear, -1 a removed entry. Lookup and insertion walk the same probe path
 * from MapHashKey. clsIniFile converts between CP932 on disk and UTF-8 in the map.
 */
#include "services/StringMap.h"

#include <algorithm>
#include <stdexcept>

#include "TextLines.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "services/FileMessages.h"
#include "platform/numfmt.h"
#include "platform/text_codec.h"

namespace nesk {

namespace services_detail {

std::vector<uint32_t> Cp932CharCodes(std::string_view key) {
  std::vector<uint32_t> codes;
  codes.reserve(key.size());
  bool ascii = true;
  for (unsigned char c : key) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  const std::string bytes = ascii ? std::string(key) : Utf8ToCp932(key);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    // The bytes 0x82 0xA0 give 130 * 256 + 160 = 33440. A lead byte at the very end stands alone.
    if (lead && i + 1 < bytes.size()) {
      codes.push_back(b * 256u + static_cast<unsigned char>(bytes[i + 1]));
      ++i;
    } else {
      codes.push_back(b);
    }
  }
  return codes;
}

}  // namespace services_detail

int32_t MapHashKey(std::string_view key) {
  const std::vector<uint32_t> codes = services_detail::Cp932CharCodes(key);
  uint32_t h = 0;
  // Runs from the last character to the first: "ab" gives 98, then 3 * 98 + 97 = 391, before
  // reduction to the table size. An empty key hashes to 0.
  for (size_t i = codes.size(); i-- > 0;) h = (3 * h + codes[i]) % kMapTableSize;
  return static_cast<int32_t>(h);
}

clsMap::clsMap() : slots_(kMapTableSize, 0) {}

void clsMap::Clear() {
  values_.clear();
  keys_.clear();
  std::fill(slots_.begin(), slots_.end(), 0);
  count_ = 0;
}

int32_t clsMap::Find(std::string_view key) const {
  int32_t s = MapHashKey(key);
  // Every slot lies once on each probe path; a full table without the key
  // ends the search after the last slot.
  for (int32_t probes = 0; probes < kMapTableSize; ++probes) {
    const int32_t n = slots_[s];
    if (n == 0) return -1;
    if (n > 0 && keys_[n - 1] == key) return s;
    s = MapNextProbe(s);
  }
  return -1;
}

int32_t clsMap::InsertSlot(std::string_view key) const {
  int32_t s = MapHashKey(key);
  for (int32_t probes = 0; probes < kMapTableSize; ++probes) {
    // Slots holding -1 are passed over, so a removed entry's slot is not reused before Clear.
    if (slots_[s] == 0) return s;
    s = MapNextProbe(s);
  }
  return -1;
}

bool clsMap::Remove(std::string_view key) {
  const int32_t s = Find(key);
  if (s < 0) return false;
  // A 0 here would end Find too early for keys placed further along the same probe path. The entry
  // stays in keys_ and values_, which keeps the other slots' indexes right.
  slots_[s] = -1;
  return true;
}

bool clsMap::ContainsKey(std::string_view key) const { return Find(key) >= 0; }

int32_t clsMap::add(std::string_view key, std::string_view value) {
  if (ContainsKey(key)) return -1;
  const int32_t s = InsertSlot(key);
  if (s < 0) return -1;
  keys_.emplace_back(key);
  values_.emplace_back(value);
  ++count_;
  slots_[s] = count_;
  return s;
}

std::string clsMap::Value(std::string_view key) const {
  const int32_t s = Find(key);
  return s < 0 ? std::string() : values_[slots_[s] - 1];
}

bool clsMap::setValue(std::string_view key, std::string_view value) {
  const int32_t s = Find(key);
  if (s < 0) return false;
  values_[slots_[s] - 1] = value;
  return true;
}

std::vector<std::string> clsMap::Keys() const { return keys_; }

// True means an existing key was overwritten, false that the key was absent and was handed to add.
bool clsIniFile::setValue(std::string_view key, std::string_view value) {
  if (map_.setValue(key, value)) return true;
  map_.add(key, value);
  return false;
}

std::string clsIniFile::SettingsPath() const {
  return ProgramFolder() + "\\settings\\" + name_ + ".ini";
}

std::string clsIniFile::OldPath() const { return ProgramFolder() + "\\" + name_ + ".ini"; }

void clsIniFile::Save() {
  if (name_.empty()) return;
  const std::string folder = ProgramFolder() + "\\settings";
  if (!DirectoryExists(folder)) MakeDirectory(folder);
  std::string text;
  for (const std::string& key : map_.Keys()) {
    // Keys still lists removed entries, so they are filtered out here.
    if (!map_.ContainsKey(key)) continue;
    text += key;
    text += '=';
    text += map_.Value(key);
    text += "\r\n";
  }
  std::string error;
  if (!WriteFileAtomic(SettingsPath(), Utf8ToCp932(text), &error))
    throw std::runtime_error(CannotWriteText(SettingsPath(), error));
  // A failed write throws above, so the old file is deleted only once the new one exists.
  if (FileExists(OldPath())) DeleteFile(OldPath());
}

int16_t clsIniFile::Load() {
  if (name_.empty()) return 0;
  std::string path = SettingsPath();
  if (!FileExists(path)) path = OldPath();
  map_.Clear();
  std::string bytes;
  if (!FileExists(path) || !ReadWholeFile(path, bytes)) return 0;
  int64_t count = 0;
  for (const std::string& line : services_detail::SplitTextLines(Cp932ToUtf8(bytes))) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    ++count;
    const size_t eq2 = line.find('=', eq + 1);
    const std::string_view l(line);
    // "a=b=c" stores b under a. For a repeated key add keeps the first value, yet count includes
    // both lines.
    map_.add(l.substr(0, eq),
             eq2 == std::string::npos ? l.substr(eq + 1) : l.substr(eq + 1, eq2 - eq - 1));
  }
  return ClampTo<int16_t>(count);
}

}  // namespace nesk
