// The entries of the current voice bank: the oto.ini lines of the voice folder
// and of its direct sub-folders, held as TAB-joined texts
// (SampleFile, Alias, Offset, Consonant, Blank, PreUtterance, Overlap), and an
// open-addressing index of 20051 slots that finds them by sample file and by
// alias.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nesk {

class VoiceBankHost;

constexpr int32_t kOtoIndexSlots = 20051;
constexpr int32_t kOtoProbeStep = 2843;

// Home slot of a key: over the characters from the last to the first,
// h = (3h + c) mod 20051, c being the character's CP932 code (a double-byte
// character counts as lead * 256 + trail; one CP932 cannot hold counts as "?").
int32_t OtoHash(std::string_view key);
// The slot after s on a probe path.
int32_t OtoHashNext(int32_t slot);

// Whether a sample name from oto.ini may be used as a path inside the voice
// folder: relative, without drive letter and without a ".." part. Entries
// whose name fails this are kept (so editors write them back) but never
// indexed, so no lookup hands them out.
bool IsUsableSampleName(std::string_view sampleFile);
// Whether a sample file's name can stand in an entry record and an oto.ini
// line: a TAB would split the record, a line break the line. A listed
// sample (or sub-folder) whose name cannot is given no entry.
bool FitsEntryRecord(std::string_view sampleFile);

// oto.ini files as they were read: the bytes each held, by its path in the
// file system's form (NativePath).
using OtoFileBytes = std::map<std::string, std::string>;

class OtoTable {
 public:
  OtoTable();

  // One empty entry and an empty index.
  void Clear();
  // Rebuilds the table from a voice folder; returns the check report (also
  // shown through the host unless the setting NoOtoReport is on).
  std::string Load(std::string_view voiceFolder, VoiceBankHost* host);

  // Stores record number `record` in the first free slot on the key's probe
  // path; returns the slot, or -1 when every slot is taken.
  int32_t IndexInsert(std::string_view key, int32_t record);
  // The record number held by a slot (0 = empty).
  int32_t Slot(int32_t slot) const { return index_[static_cast<size_t>(slot)]; }

  // The entry for a name (alias first, then name + ".wav", then name +
  // ".aiff"), split into 8 fields; on success the name becomes the entry's
  // sample file without ".wav" or ".aiff". Nothing found: 7 empty texts.
  std::vector<std::string> Find(std::string& name) const;
  std::string AliasOfFile(std::string_view name) const;

  // The entries in loading order; a table with nothing loaded holds one
  // empty text.
  const std::vector<std::string>& Entries() const { return entries_; }
  // The oto.ini files the last Load read the entries from.
  const OtoFileBytes& ReadFiles() const { return readFiles_; }
  bool IsEmpty() const { return entries_.size() == 1 && entries_[0].empty(); }

 private:
  // Reads one oto.ini; false when the index ran full (the rest was skipped).
  bool ReadOtoFile(const std::string& text, const std::string& subFolder, VoiceBankHost* host,
                   std::string& report);
  void AddUnkeyedSamples(std::string_view folder, const std::string& subFolder);
  void StoreEntry(std::string entry);
  void SetSlot(int32_t slot, int32_t record);
  // The entry (list number) of the first slot on the probe path from home
  // whose entry passes the test, before the first empty slot; -1 for none.
  template <typename Test>
  int32_t Walk(int32_t home, Test test) const;
  // The same answer from the candidates' slots: the one nearest along the
  // path, if it lies before the first empty slot.
  int32_t Nearest(int32_t home, const std::vector<int32_t>* candidates) const;
  int32_t FindByAlias(std::string_view name) const;
  int32_t FindByFile(const std::string& key) const;

  // Reads an oto.ini as text and keeps its bytes in readFiles_.
  std::string ReadOtoText(const std::string& path);

  std::vector<std::string> entries_;
  std::vector<int32_t> index_;
  OtoFileBytes readFiles_;
  int32_t count_ = 0;

  // Lookup aids. The probe path visits slots in a fixed cyclic order; a
  // lookup's answer is the candidate entry whose slot comes first on the path
  // from the key's home slot, when no empty slot comes before it. Candidates
  // are found by text: the entries with a given inner field (what "TAB, name,
  // TAB" matches) and those with a given sample file.
  std::unordered_map<std::string, std::vector<int32_t>> byInnerField_;
  std::unordered_map<std::string, std::vector<int32_t>> bySampleFile_;
  std::vector<std::vector<int32_t>> slotsOfRecord_;  // by record number
  bool irregular_ = false;                           // a record number the aids cannot hold
  // The first empty slot on the path from a position, as a disjoint-set
  // forest over path positions (an empty position is its own root).
  int32_t FirstFreePosition(int32_t position) const;  // -1 when every slot is taken
  void RebuildFreeSets();
  mutable std::vector<int32_t> freeParent_;
  int32_t freeCount_ = 0;
};

// The process-wide entry table of the project's voice folder.
OtoTable& CurrentOtoTable();

// The operations of the editor on the process-wide table.
std::string LoadOtoIni(std::string_view voiceFolder);
// Empties the entries and the prefix map (a new project).
void ClearVoiceData();
// The report lines for one entry ("" when there is nothing to say).
std::string CheckOtoEntry(std::string_view entry);
std::vector<std::string> FindOtoEntry(std::string& name);
std::string AliasOfFile(std::string_view name);
int32_t OtoIndexInsert(std::string_view key, int32_t record);
// The sample files of a folder and of its direct sub-folders.
std::vector<std::string> ListSampleFiles(std::string_view folder);

// The entry a note with this lyric sounds (the lyric through the prefix map
// of the note, then the plain lyric when the setting CheckVoiceFile is on),
// padded to 8 fields, with its pre-utterance and overlap as numbers.
std::vector<std::string> GetNoteOtoEntry(int32_t noteNum, std::string_view lyric, float& pre,
                                         float& ovl);
// The same for a lyric being set on a note: every CR and LF is taken out of
// the lyric after the prefix map, before the entry is looked up.
std::vector<std::string> GetLyricOtoEntry(int32_t noteNum, std::string_view lyric, float& pre,
                                          float& ovl);
// The effective pre-utterance and overlap of a note: its own NoteTiming
// parts, else the voice bank's, scaled by 2^(1 - velocity / 100).
void GetPreOverlap(std::string_view noteData, int32_t noteNum, std::string_view lyric, float& pre,
                   float& ovl);

}  // namespace nesk
