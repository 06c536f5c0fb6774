/*
 * Loads the oto.ini entries of a voice folder and its direct subfolders and finds them by alias or
 * sample file. Each entry is a TAB-separated text, and its keys go into a fixed hash index that
 * holds record numbers counted from 1, with 0 for an empty slot. Lookups must give the entry that
 * a walk along the probe path would meet first. To avoid the walk, the table also keeps lists of
 * records by field, the slots of each record and links to the next free slot. SetSlot keeps the
 * slot data in step with the index, and StoreEntry fills the lists.
 */
#include "songdata/OtoEntries.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <stdexcept>

#include "songdata/VoiceBankText.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "services/EditorSettings.h"
#include "songdata/VoiceBankHost.h"
#include "platform/text_util.h"

namespace nesk {
namespace {


// CP932 code of one Unicode character, cached per character (0 = not yet
// known; no character above U+007F has the code 0).
uint16_t Cp932Code(char32_t cp) {
  if (cp < 0x80) return static_cast<uint16_t>(cp);
  if (cp > 0xFFFF) return '?';
  // Relaxed order is enough because each cached number stands alone; two threads that miss
  // together just do the same conversion twice.
  static std::array<std::atomic<uint16_t>, 0x10000> cache{};
  uint16_t known = cache[cp].load(std::memory_order_relaxed);
  if (known) return known;
  std::string utf8;
  if (cp < 0x800) {
    utf8 += static_cast<char>(0xC0 | (cp >> 6));
  } else {
    utf8 += static_cast<char>(0xE0 | (cp >> 12));
    utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  utf8 += static_cast<char>(0x80 | (cp & 0x3F));
  bool ok = false;
  std::string bytes = Utf8ToCp932(utf8, &ok);
  uint16_t code = '?';
  if (ok && bytes.size() == 1) code = static_cast<unsigned char>(bytes[0]);
  if (ok && bytes.size() == 2) {
    // "あ" (U+3042) is E3 81 82 in UTF-8 and 82 A0 in CP932, which gives 0x82A0.
    code = static_cast<uint16_t>(static_cast<unsigned char>(bytes[0]) * 256 +
                                 static_cast<unsigned char>(bytes[1]));
  }
  // 0 would read as "not yet known" in the cache, so it cannot be stored as a result.
  if (code == 0) code = '?';
  cache[cp].store(code, std::memory_order_relaxed);
  return code;
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool EndsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Fields count from 0, and a missing one comes back empty, the same as a field without text.
std::string Field(std::string_view entry, size_t n) {
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t p = entry.find('\t', start);
    if (p == std::string_view::npos) return {};
    start = p + 1;
  }
  size_t end = entry.find('\t', start);
  return std::string(entry.substr(start, end == std::string_view::npos ? end : end - start));
}

const char kReportStatusLoading[] = "loading oto.ini...";

// Record numbers the lookup aids keep per record; others make lookups walk.
constexpr int32_t kMaxAidedRecord = 1 << 22;

// The probe path as a cyclic order: the slot at distance k from slot s is
// the one at position position[s] + k.
struct PathOrder {
  std::vector<int32_t> position;  // by slot
  std::vector<int32_t> slotAt;    // by position
  PathOrder() : position(kOtoIndexSlots), slotAt(kOtoIndexSlots) {
    int32_t s = 0;
    for (int32_t q = 0; q < kOtoIndexSlots; ++q) {
      position[static_cast<size_t>(s)] = q;
      slotAt[static_cast<size_t>(q)] = s;
      s = (s + kOtoProbeStep) % kOtoIndexSlots;
    }
  }
};

const PathOrder& Order() {
  static const PathOrder order;
  return order;
}

}  // namespace

int32_t OtoHash(std::string_view key) {
  // Decode first so the characters can be taken from the last to the first.
  std::vector<uint16_t> codes;
  codes.reserve(key.size());
  size_t i = 0;
  while (i < key.size()) {
    const size_t n = Utf8CharLength(key, i);
    // ASCII, or a byte kept as it stood in the file, hashes as itself.
    codes.push_back(n == 1 ? static_cast<unsigned char>(key[i]) : Cp932Code(Utf8CodePoint(key, i, n)));
    i += n;
  }
  int32_t h = 0;
  // For "ab" this takes 98 first and then 3 * 98 + 97 = 391, each reduced to the slot range. An
  // empty key gives slot 0.
  for (size_t k = codes.size(); k-- > 0;) h = (3 * h + codes[k]) % kOtoIndexSlots;
  return h;
}

int32_t OtoHashNext(int32_t slot) { return (slot + kOtoProbeStep) % kOtoIndexSlots; }

bool IsUsableSampleName(std::string_view sampleFile) { return IsContainedRelativePath(sampleFile); }

// A TAB would split the name into two fields and a line break would split its line, so such names
// cannot be kept as records.
bool FitsEntryRecord(std::string_view sampleFile) {
  return sampleFile.find_first_of("\t\r\n") == std::string_view::npos;
}

// An empty table holds one blank entry while count_ is 0; StoreEntry replaces it with the first
// real one.
OtoTable::OtoTable() : entries_{std::string()}, index_(kOtoIndexSlots, 0) { RebuildFreeSets(); }

// An oto.ini that exists but cannot be read is an error for the caller.
std::string OtoTable::ReadOtoText(const std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) throw std::runtime_error("cannot read " + path);
  // The text must be decoded before the raw bytes are moved into readFiles_.
  std::string text = Cp932ToUtf8(bytes);
  readFiles_[NativePath(path)] = std::move(bytes);
  return text;
}

void OtoTable::Clear() {
  entries_.assign(1, std::string());
  readFiles_.clear();
  std::fill(index_.begin(), index_.end(), 0);
  count_ = 0;
  byInnerField_.clear();
  bySampleFile_.clear();
  slotsOfRecord_.clear();
  irregular_ = false;
  // Comes after the index is zeroed, because the free links are built from it.
  RebuildFreeSets();
}

// Index changes have to go through here, or the free links and slotsOfRecord_ would no longer
// match index_.
void OtoTable::SetSlot(int32_t slot, int32_t record) {
  const int32_t old = index_[static_cast<size_t>(slot)];
  index_[static_cast<size_t>(slot)] = record;
  const int32_t position = Order().position[static_cast<size_t>(slot)];
  if (old == 0 && record != 0) {
    // A filled position points to the one after it, so a search runs on to the next free slot.
    // Emptying a slot needs a full rebuild, because shortened links may already jump past it.
    freeParent_[static_cast<size_t>(position)] = (position + 1) % kOtoIndexSlots;
    --freeCount_;
  } else if (old != 0 && record == 0) {
    RebuildFreeSets();
  }
  if (old > 0 && static_cast<size_t>(old) < slotsOfRecord_.size()) {
    auto& v = slotsOfRecord_[static_cast<size_t>(old)];
    v.erase(std::remove(v.begin(), v.end(), slot), v.end());
  }
  if (record == 0) return;
  if (record < 0 || record > kMaxAidedRecord) {
    // Such a record is missing from slotsOfRecord_, so lookups go back to walking the index.
    irregular_ = true;
    return;
  }
  if (slotsOfRecord_.size() <= static_cast<size_t>(record)) slotsOfRecord_.resize(static_cast<size_t>(record) + 1);
  slotsOfRecord_[static_cast<size_t>(record)].push_back(slot);
}

// Returns the slot, or -1 when the index is full. An equal key already present is not replaced:
// the new one lands further along the path, and the older entry is met first.
int32_t OtoTable::IndexInsert(std::string_view key, int32_t record) {
  // The first empty slot on the key's probe path.
  const int32_t free = FirstFreePosition(Order().position[static_cast<size_t>(OtoHash(key))]);
  if (free < 0) return -1;
  const int32_t slot = Order().slotAt[static_cast<size_t>(free)];
  SetSlot(slot, record);
  return slot;
}

void OtoTable::StoreEntry(std::string entry) {
  if (count_ == 0) {
    entries_.assign(1, std::string());
  } else {
    entries_.emplace_back();
  }
  ++count_;
  // The inner fields (neither the first nor the last) are what a lookup by
  // "TAB, name, TAB" can meet; an entry with a TAB after its sample file is
  // what a lookup by file can meet.
  const std::vector<std::string> fields = SplitText(entry, "\t");
  for (size_t f = 1; f + 1 < fields.size(); ++f) {
    auto& list = byInnerField_[fields[f]];
    // Records arrive in rising order, so looking at the last item is enough to keep an entry with
    // a repeated field from being listed twice.
    if (list.empty() || list.back() != count_) list.push_back(count_);
  }
  if (fields.size() > 1) bySampleFile_[fields[0]].push_back(count_);
  entries_.back() = std::move(entry);
}

// "a.wav=あ,10,20,30,40,5" becomes seven fields, with the file first and the alias second. Lines
// without exactly one '=' are skipped. False means that the index was full and the rest of the
// text was not read.
bool OtoTable::ReadOtoFile(const std::string& text, const std::string& subFolder,
                           VoiceBankHost* host, std::string& report) {
  const std::string statusHead =
      subFolder.empty() ? std::string("loading oto.ini(") : "loading " + subFolder + "\\oto.ini(";
  for (const std::string& line : SplitTextLines(text)) {
    if (line.empty()) continue;
    size_t eq = line.find('=');
    if (eq != std::string::npos && line.find('=', eq + 1) == std::string::npos) {
      std::string sample = line.substr(0, eq);
      if (!subFolder.empty()) sample = subFolder + "\\" + sample;
      std::string values = line.substr(eq + 1);
      if (values.empty()) {
        // Without values there is no TAB and no index key, so AliasOfFile can meet this entry but
        // Find cannot.
        StoreEntry(sample);
      } else {
        std::string entry = sample + "\t" + values;
        // Replacing starts after the file name, so commas in the name stay.
        std::replace(entry.begin() + static_cast<std::ptrdiff_t>(sample.size()), entry.end(), ',',
                     '\t');
        // The number StoreEntry will give this entry; nothing may be stored between here and that
        // call.
        const int32_t record = count_ + 1;
        const bool usable = IsUsableSampleName(sample);
        int32_t fileSlot = 0;
        if (usable) {
          fileSlot = IndexInsert(sample, record);
          if (fileSlot < 0) return false;
        }
        report += CheckOtoEntry(entry);
        std::string alias = Field(entry, 1);
        if (usable && !alias.empty() && IndexInsert(alias, record) < 0) {
          // The entry is not kept: take back its file key too.
          SetSlot(fileSlot, 0);
          return false;
        }
        StoreEntry(std::move(entry));
      }
    }
    if (host) host->ShowLoadStatus(statusHead + std::to_string(count_) + ")");
  }
  return true;
}

void OtoTable::AddUnkeyedSamples(std::string_view folder, const std::string& subFolder) {
  std::vector<std::string> files = voicebank::ListFiles(folder);
  bool any = false;
  // .aiff files are listed only when the folder has no usable .wav file.
  for (const char* ext : {".wav", ".aiff"}) {
    for (const std::string& f : files) {
      if (!EndsWithNoCase(f, ext) || !FitsEntryRecord(f)) continue;
      StoreEntry((subFolder.empty() ? f : subFolder + "\\" + f) + "\t");
      any = true;
    }
    if (any) return;
  }
}

// The main folder is read before its subfolders, so its entries come first on the probe path when
// keys are equal. The report is returned even when there is no host to show it or NoOtoReport is
// on.
std::string OtoTable::Load(std::string_view voiceFolder, VoiceBankHost* host) {
  Clear();
  std::string report;
  if (host) host->ShowLoadStatus(kReportStatusLoading);
  const std::string folder(voiceFolder);
  if (FileExists(folder + "\\oto.ini")) {
    ReadOtoFile(ReadOtoText(folder + "\\oto.ini"), "", host, report);
  } else {
    AddUnkeyedSamples(folder, "");
  }
  if (host) host->ShowLoadStatus("please wait...");
  for (const std::string& sub : voicebank::ListFolders(folder)) {
    if (!FitsEntryRecord(sub)) continue;  // its entries could not be records
    const std::string subPath = folder + "\\" + sub;
    if (FileExists(subPath + "\\oto.ini")) {
      if (host) host->ShowLoadStatus("loading " + sub + "\\oto.ini...");
      ReadOtoFile(ReadOtoText(subPath + "\\oto.ini"), sub, host, report);
    } else {
      AddUnkeyedSamples(subPath, sub);
    }
  }
  if (host) {
    host->ShowLoadStatus("");
    if (!report.empty() && !EditorSettings().NoOtoReport) host->ShowOtoReport(report);
  }
  return report;
}

template <typename Test>
int32_t OtoTable::Walk(int32_t home, Test test) const {
  int32_t s = home;
  for (int32_t probes = 0; probes < kOtoIndexSlots; ++probes) {
    const int32_t r = index_[static_cast<size_t>(s)];
    // An empty slot ends the path; a slot whose entry fails the test is passed over. The probe
    // limit stops the walk when the index is full.
    if (r == 0) return -1;
    if (r > 0 && r <= static_cast<int32_t>(entries_.size()) && test(entries_[static_cast<size_t>(r - 1)])) {
      return r - 1;
    }
    s = OtoHashNext(s);
  }
  return -1;
}

int32_t OtoTable::FirstFreePosition(int32_t position) const {
  // In a full index the links form a ring without an end, so the search below must not start.
  if (freeCount_ == 0) return -1;
  int32_t root = position;
  while (freeParent_[static_cast<size_t>(root)] != root) root = freeParent_[static_cast<size_t>(root)];
  // Links each position passed straight to the free one: with 3 and 4 filled and 5 free, 3 then
  // points to 5. This writes even during const lookups, so threads must not search one table at
  // the same time.
  while (freeParent_[static_cast<size_t>(position)] != root) {
    const int32_t up = freeParent_[static_cast<size_t>(position)];
    freeParent_[static_cast<size_t>(position)] = root;
    position = up;
  }
  return root;
}

void OtoTable::RebuildFreeSets() {
  const PathOrder& order = Order();
  freeParent_.resize(kOtoIndexSlots);
  freeCount_ = 0;
  for (int32_t q = 0; q < kOtoIndexSlots; ++q) {
    const bool empty = index_[static_cast<size_t>(order.slotAt[static_cast<size_t>(q)])] == 0;
    freeParent_[static_cast<size_t>(q)] = empty ? q : (q + 1) % kOtoIndexSlots;
    freeCount_ += empty;
  }
}

// Finds the candidate slot closest to home along the probe path, but only before the first free
// slot, where a walk would stop.
int32_t OtoTable::Nearest(int32_t home, const std::vector<int32_t>* candidates) const {
  if (!candidates) return -1;
  const PathOrder& order = Order();
  const int32_t start = order.position[static_cast<size_t>(home)];
  const int32_t free = FirstFreePosition(start);
  // With 10 slots, start 8 and free position 1 the limit is 3: a candidate at 9 has distance 1 and
  // counts, one at 2 has distance 4 and does not.
  const int32_t limit = free < 0 ? kOtoIndexSlots : (free - start + kOtoIndexSlots) % kOtoIndexSlots;
  int32_t best = kOtoIndexSlots;
  int32_t hit = -1;
  for (int32_t record : *candidates) {
    if (static_cast<size_t>(record) >= slotsOfRecord_.size()) continue;
    for (int32_t slot : slotsOfRecord_[static_cast<size_t>(record)]) {
      const int32_t d = (order.position[static_cast<size_t>(slot)] - start + kOtoIndexSlots) % kOtoIndexSlots;
      if (d < limit && d < best) {
        best = d;
        hit = record - 1;
      }
    }
  }
  return hit;
}

int32_t OtoTable::FindByAlias(std::string_view name) const {
  const int32_t home = OtoHash(name);
  // A name with a TAB can span several fields, which the lists by single field cannot answer.
  if (irregular_ || name.find('\t') != std::string_view::npos) {
    const std::string needle = "\t" + std::string(name) + "\t";
    return Walk(home, [&](const std::string& e) { return e.find(needle) != std::string::npos; });
  }
  auto it = byInnerField_.find(std::string(name));
  return Nearest(home, it == byInnerField_.end() ? nullptr : &it->second);
}

int32_t OtoTable::FindByFile(const std::string& key) const {
  const int32_t home = OtoHash(key);
  if (irregular_ || key.find('\t') != std::string::npos) {
    const std::string head = key + "\t";
    return Walk(home, [&](const std::string& e) { return StartsWith(e, head); });
  }
  auto it = bySampleFile_.find(key);
  return Nearest(home, it == bySampleFile_.end() ? nullptr : &it->second);
}

// Tries the alias, then the name with .wav, then with .aiff. A hit returns eight fields and
// changes name to the sample file without its extension. A miss returns seven empty fields and
// leaves name alone.
std::vector<std::string> OtoTable::Find(std::string& name) const {
  if (IsEmpty() || name.empty()) return std::vector<std::string>(7);
  int32_t hit = FindByAlias(name);
  if (hit < 0) hit = FindByFile(name + ".wav");
  if (hit < 0) hit = FindByFile(name + ".aiff");
  if (hit < 0) return std::vector<std::string>(7);
  std::vector<std::string> fields = SplitText(entries_[static_cast<size_t>(hit)], "\t");
  fields.resize(8);
  std::string sample = fields[0];
  if (EndsWith(sample, ".wav")) {
    sample.resize(sample.size() - 4);
  } else if (EndsWith(sample, ".aiff")) {
    sample.resize(sample.size() - 5);
  }
  name = sample;
  return fields;
}

std::string OtoTable::AliasOfFile(std::string_view name) const {
  const std::string aiff = std::string(name) + ".aiff";
  const std::string wav = std::string(name) + ".wav";
  // Goes through the entries themselves, so samples without index keys are found too; the first
  // match decides.
  for (const std::string& e : entries_) {
    if (e.empty()) continue;
    // The sample file is the whole text of an entry without values.
    const std::string_view sample = std::string_view(e).substr(0, e.find('\t'));
    if (sample == aiff || sample == wav) {
      std::string alias = Field(e, 1);
      return alias.empty() ? std::string(name) : alias;
    }
  }
  return std::string(name);
}

OtoTable& CurrentOtoTable() {
  static OtoTable table;
  return table;
}

std::string LoadOtoIni(std::string_view voiceFolder) {
  return CurrentOtoTable().Load(voiceFolder, GetVoiceBankHost());
}

// Entries with fewer than seven fields are not checked, and one with all values empty gets only
// the "not set" message. Zero is tested as text, so "0.0" gives no warning, while the other tests
// compare numbers. With 40, 50 and 80 in fields 3, 5 and 6, both notices appear.
std::string CheckOtoEntry(std::string_view entry) {
  std::vector<std::string> f = SplitText(entry, "\t");
  if (f.size() < 7) return {};
  const std::string head = "\"" + f[0] + "\"";
  if (f[2].empty() && f[3].empty() && f[4].empty() && f[5].empty() && f[6].empty()) {
    return "情報：" + head + "は未設定です。\r\n";
  }
  std::string out;
  if (f[3] == "0") out += "警告：" + head + "の固定範囲がゼロです。\r\n";
  if (Val(f[6]) > Val(f[5])) out += "情報：" + head + "は先行発声よりオーバーラップが長い。\r\n";
  if (Val(f[5]) > Val(f[3])) out += "情報：" + head + "は先行発声が固定範囲の外にあります。\r\n";
  return out;
}

std::vector<std::string> FindOtoEntry(std::string& name) { return CurrentOtoTable().Find(name); }

std::string AliasOfFile(std::string_view name) { return CurrentOtoTable().AliasOfFile(name); }

int32_t OtoIndexInsert(std::string_view key, int32_t record) {
  return CurrentOtoTable().IndexInsert(key, record);
}

std::vector<std::string> ListSampleFiles(std::string_view folder) {
  std::vector<std::string> out;
  for (const std::string& f : voicebank::ListFiles(folder)) {
    if (EndsWithNoCase(f, ".wav") || EndsWithNoCase(f, ".aiff")) {
      out.push_back(f);
    }
  }
  for (const std::string& sub : voicebank::ListFolders(folder)) {
    std::vector<std::string> files = voicebank::ListFiles(std::string(folder) + "\\" + sub);
    // In subfolders the .wav files come before the .aiff files, while the main folder keeps the
    // listing order.
    for (const char* ext : {".wav", ".aiff"}) {
      for (const std::string& f : files) {
        if (EndsWithNoCase(f, ext)) out.push_back(sub + "\\" + f);
      }
    }
  }
  return out;
}

namespace {
// Not owned here; it may be null, and Load then runs without status or report.
VoiceBankHost* g_host = nullptr;
}

void SetVoiceBankHost(VoiceBankHost* host) { g_host = host; }
VoiceBankHost* GetVoiceBankHost() { return g_host; }

void OtoReportClosed(bool noThankYou) { EditorSettings().NoOtoReport = noThankYou; }

}  // namespace nesk
