// Text keyed by text: clsMap, an insertion-ordered map with a fixed
// open-addressing index of 20051 slots, and clsIniFile, a key=value file in
// the "settings" folder of the program folder built on it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

// The index geometry shared by clsMap and the voice-bank entry index.
inline constexpr int32_t kMapTableSize = 20051;  // a prime
inline constexpr int32_t kMapProbeStep = 2843;

// Home slot of a key: h = (3 * h + c) mod 20051 over the key's characters from
// the last to the first, c being the character's CP932 code (lead byte * 256 +
// trail byte for a double-byte character, the code of "?" for a character
// CP932 cannot hold). The empty key hashes to 0.
int32_t MapHashKey(std::string_view key);
// The slot after s on every probe path.
inline int32_t MapNextProbe(int32_t s) { return (s + kMapProbeStep) % kMapTableSize; }

class clsMap {
 public:
  clsMap();

  // Empties both lists and the index.
  void Clear();
  // True when the key was present; its slot is marked removed (its list
  // entries stay and Keys still lists it).
  bool Remove(std::string_view key);
  bool ContainsKey(std::string_view key) const;
  // Appends the pair; the slot that now refers to it (0-20050), or -1 when the
  // key is present already or no empty slot is left (nothing changes then).
  int32_t add(std::string_view key, std::string_view value);
  // The key's value; "" when absent.
  std::string Value(std::string_view key) const;
  // Replaces the value of a present key (true); false and no change when absent.
  bool setValue(std::string_view key, std::string_view value);
  // Every key added since the last Clear, in insertion order, removed ones included.
  std::vector<std::string> Keys() const;

  int32_t Count() const { return count_; }

 private:
  // Slot holding the key, or -1.
  int32_t Find(std::string_view key) const;
  // The first empty slot on the key's probe path, or -1 when there is none.
  int32_t InsertSlot(std::string_view key) const;

  std::vector<std::string> values_;
  std::vector<std::string> keys_;
  std::vector<int32_t> slots_;  // 0 empty, -1 removed, n > 0 the pair at n - 1
  int32_t count_ = 0;
};

// A named settings file: <program folder>\settings\<name>.ini, CP932, one
// key=value line per pair ended by CR LF, in key order. A file of the same name
// directly in the program folder (its older place) is read when the one in
// "settings" is missing, and deleted by the next Save.
class clsIniFile {
 public:
  void setName(std::string_view name) { name_ = name; }
  const std::string& getName() const { return name_; }

  void Clear() { map_.Clear(); }
  int32_t add(std::string_view key, std::string_view value) { return map_.add(key, value); }
  bool ContainsKey(std::string_view key) const { return map_.ContainsKey(key); }
  bool Remove(std::string_view key) { return map_.Remove(key); }
  std::string Item(std::string_view key) const { return map_.Value(key); }
  // Replaces a present key's value (true) or adds the pair (false).
  bool setValue(std::string_view key, std::string_view value);

  // Writes the file (atomically); nothing happens while the name is empty.
  // Throws std::runtime_error when the file cannot be written.
  void Save();
  // Replaces the pairs by the file's and returns the number of lines that held
  // "=" (0 when the name is empty: the pairs are then left alone; 0 with the
  // pairs cleared when there is no file). The key is the text before the
  // first "=", the value the text up to a second "="; the first line of a key wins.
  int16_t Load();

  // The file's path in "settings" and at its older place.
  std::string SettingsPath() const;
  std::string OldPath() const;

 private:
  std::string name_;
  clsMap map_;
};

}  // namespace nesk
