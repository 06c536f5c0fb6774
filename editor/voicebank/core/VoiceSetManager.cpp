// The voice-set manager's list: its rows, keys and sort keys, the two loads,
// the current row and the edit boxes.
#include "voicebank/VoiceSetManager.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "songdata/VoiceBankText.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "platform/text_util.h"
#include "render/RenderCache.h"
#include "services/EditorSettings.h"
#include "songdata/FreqTableFile.h"
#include "songdata/OtoEntries.h"

namespace nesk {

namespace {

constexpr std::string_view kTrapTitle = "予期しないエラー";
constexpr int32_t kMaxSampleIndex = 10000;

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A file name as the folder lists it, as oto.ini names it: a name that is
// not UTF-8 is read as CP932, as the lines of oto.ini are.
std::string SampleFileName(const std::string& listed) { return FromProcessText(listed); }

std::vector<std::string> FolderSamples(const std::string& folder) {
  // "*.wav" files, or only when there is none, "*.aiff" files.
  std::vector<std::string> files = voicebank::ListFiles(folder);
  std::vector<std::string> out;
  for (const char* ext : {".wav", ".aiff"}) {
    for (const std::string& f : files) {
      // Names that do not fit an entry record are left out here, and so do not stop the search
      // from moving on to .aiff.
      if (EndsWithNoCase(f, ext) && FitsEntryRecord(f)) out.push_back(f);
    }
    if (!out.empty()) break;
  }
  return out;
}

}  // namespace

// Puts the CP932 code of the first character, as four hex digits, before the name, so plain string
// comparison orders rows by that code: "a" gives 0061a and "あ" gives 82A0あ. The fixed width
// matters, since text comparison of shorter numbers would misorder them. An empty name gets 0000.
std::string ManagerSortKey(std::string_view name) {
  char hex[8] = "0000";
  if (!name.empty()) {
    const size_t n = Utf8CharLength(name, 0);
    const std::string code = Utf8ToCp932(name.substr(0, n));
    unsigned value = 0;
    for (unsigned char c : code.substr(0, 2)) value = value * 256 + c;
    std::snprintf(hex, sizeof hex, "%04X", value & 0xFFFF);
  }
  return std::string(hex) + std::string(name);
}

// Returns an empty path for a name that is not usable, so no table is looked for on its behalf.
std::string RowFrqPath(std::string_view otoFolder, std::string_view name) {
  if (!IsUsableSampleName(name)) return {};
  return FrqFileName(std::string(otoFolder) + "\\" + std::string(name));
}

// Strips the extension as the cache names need it. The match is case-sensitive, so a name ending
// in .WAV is kept whole.
std::string RowCacheSample(std::string_view name) {
  if (EndsWith(name, ".wav")) return std::string(name.substr(0, name.size() - 4));
  if (EndsWith(name, ".aiff")) return std::string(name.substr(0, name.size() - 5));
  return std::string(name);
}

// In the top folder .wav and .aiff files are both listed, while a subfolder gives its .aiff files
// only when FolderSamples finds no .wav there.
std::vector<std::string> ListBankSamples(std::string_view folder) {
  std::vector<std::string> out;
  for (const std::string& f : voicebank::ListFiles(folder)) {
    if (EndsWithNoCase(f, ".wav") || EndsWithNoCase(f, ".aiff")) out.push_back(f);
  }
  for (const std::string& sub : voicebank::ListFolders(folder)) {
    for (const std::string& f : FolderSamples(std::string(folder) + "\\" + sub)) {
      out.push_back(sub + "\\" + f);
    }
  }
  return out;
}

// Turns each line into a tab-separated record: with the prefix "sub\", the line a.wav=あ,10,20
// becomes sub\a.wav, あ, 10 and 20. Lines without exactly one "=" are skipped. A record and its
// OtoLine are pushed together, so equal indexes in the two lists belong to the same line. Throws
// when the file cannot be read.
std::vector<std::string> ReadOtoRecords(std::string_view otoIniPath, std::string_view prefix,
                                        std::vector<OtoLine>* lines, OtoFileBytes* read) {
  std::string bytes;
  if (!ReadWholeFile(otoIniPath, bytes)) throw std::runtime_error("cannot read " + std::string(otoIniPath));
  if (read) (*read)[NativePath(otoIniPath)] = bytes;
  std::vector<std::string> out;
  // Line ends, "=" and "," are never part of a two-byte character, so the
  // bytes split where the text does.
  for (const std::string& lineBytes : SplitTextLines(bytes)) {
    if (lineBytes.empty()) continue;
    std::vector<std::string> sides = SplitText(Cp932ToUtf8(lineBytes), "=");
    if (sides.size() != 2) continue;
    std::string record = std::string(prefix) + sides[0];
    if (!sides[1].empty()) record += "\t" + JoinText(SplitText(sides[1], ","), "\t");
    out.push_back(std::move(record));
    if (lines) {
      // The raw bytes of both sides are kept beside the text, because converting back to CP932
      // need not give the same bytes.
      const size_t eq = lineBytes.find('=');
      lines->push_back({std::move(sides[0]), std::move(sides[1]), lineBytes.substr(0, eq), lineBytes.substr(eq + 1)});
    }
  }
  return out;
}

std::string LeadingNumberText(std::string_view text) { return DoubleText(Val(text)); }

double NonNegative(std::string_view text) {
  const double v = Val(text);
  return v >= 0 ? v : 0;
}

std::string OverlapFromPreUtterance(std::string_view preUtterance) {
  const int64_t r = RoundHalfEven(Val(preUtterance));
  // Rounds first and then halves with integer division, so "85" gives 42.
  return std::to_string(r / 2);
}

VoiceSetManager::VoiceSetManager(VoiceSetManagerUi& ui) : ui_(ui) {}

// Returns -1 when the key is absent. Row positions change with inserts and sorts, so code that
// must keep hold of a row stores its key and looks it up again here.
int32_t VoiceSetManager::FindKey(std::string_view key) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].Key == key) return static_cast<int32_t>(i);
  }
  return -1;
}

// Replaces the selection unless multi-select is on and extend is asked for. An index out of range
// changes nothing.
void VoiceSetManager::SelectRow(int32_t i, bool extend) {
  if (i < 0 || i >= RowCount()) return;
  if (!multiSelect_ || !extend) {
    for (ManagerRow& r : rows_) r.Selected = false;
  }
  rows_[static_cast<size_t>(i)].Selected = true;
  selected_ = i;
  Notify(-1);
}

std::vector<int32_t> VoiceSetManager::SelectedRows() const {
  std::vector<int32_t> out;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].Selected) out.push_back(static_cast<int32_t>(i));
  }
  return out;
}

// Marks one row without notifying. Clearing a mark leaves selected_ where it is, so the current
// row may be one that is not marked.
void VoiceSetManager::SetRowSelected(int32_t i, bool on) {
  if (i < 0 || i >= RowCount()) return;
  rows_[static_cast<size_t>(i)].Selected = on;
  if (on) selected_ = i;
}

void VoiceSetManager::SetSelection(const std::vector<int32_t>& rows, int32_t focus) {
  for (ManagerRow& r : rows_) r.Selected = false;
  for (int32_t i : rows) {
    if (i >= 0 && i < RowCount()) rows_[static_cast<size_t>(i)].Selected = true;
  }
  // A focus out of range leaves no current row even if rows were marked above.
  selected_ = focus >= 0 && focus < RowCount() ? focus : -1;
}

void VoiceSetManager::SelectAll() {
  for (ManagerRow& r : rows_) r.Selected = true;
  if (selected_ < 0 && !rows_.empty()) selected_ = 0;
  Notify(-1);
}

// Adds the first free number to a name already taken: a second a.wav gets the key a.wav0 and a
// third a.wav1. Several rows for one sample can thus be told apart.
std::string VoiceSetManager::MakeKey(const std::string& name) const {
  if (!keys_.count(name)) return name;
  for (int64_t n = 0;; ++n) {
    std::string k = name + std::to_string(n);
    if (!keys_.count(k)) return k;
  }
}

void VoiceSetManager::ClearRows() {
  rows_.clear();
  keys_.clear();
  selected_ = -1;
}

void VoiceSetManager::SortRows(std::vector<ManagerRow>& rows) {
  // The sort must be stable: rows for the same sample have equal sort keys and should stay in the
  // order of the file.
  std::stable_sort(rows.begin(), rows.end(), [](const ManagerRow& a, const ManagerRow& b) {
    return a.Cells[kColSortKey] < b.Cells[kColSortKey];
  });
}

// Builds one row from a record and appends it to the caller's list, unsorted. The key set is
// passed in because a full build gathers its keys apart from keys_, while AddMissingSampleRows
// adds to keys_ directly.
void VoiceSetManager::AppendRecordRow(const std::string& record, std::vector<ManagerRow>& out,
                                      std::unordered_set<std::string>& keys) const {
  std::vector<std::string> fields = SplitText(record, "\t");
  // Missing fields become empty cells and fields past the seventh are dropped, so the copy below
  // is in range. The whole record stays in Source.
  fields.resize(7);
  if (fields[0].empty()) return;
  ManagerRow row;
  row.Key = fields[0];
  if (keys.count(row.Key)) {
    for (int64_t n = 0;; ++n) {
      std::string k = fields[0] + std::to_string(n);
      if (!keys.count(k)) {
        row.Key = std::move(k);
        break;
      }
    }
  }
  keys.insert(row.Key);
  row.Source = record;
  for (int c = 0; c < 7; ++c) row.Cells[static_cast<size_t>(c)] = std::move(fields[static_cast<size_t>(c)]);
  row.Cells[kColFrq] = FileExists(RowFrqPath(otoFolder, row.Cells[kColName])) ? std::string(kFrqMark) : "";
  row.Cells[kColSortKey] = ManagerSortKey(row.Cells[kColName]);
  out.push_back(std::move(row));
}

int32_t VoiceSetManager::AddRow(std::string_view name, const std::array<std::string, 6>& values) {
  ManagerRow row;
  row.Key = MakeKey(std::string(name));
  row.Cells[kColName] = std::string(name);
  for (int c = 0; c < 6; ++c) row.Cells[static_cast<size_t>(c + 1)] = values[static_cast<size_t>(c)];
  row.Cells[kColFrq] = FileExists(RowFrqPath(otoFolder, name)) ? std::string(kFrqMark) : "";
  row.Cells[kColSortKey] = ManagerSortKey(name);
  keys_.insert(row.Key);
  // The insert shifts later rows, so the current row is remembered by key and found again
  // afterwards.
  const std::string selectedKey = selected_ >= 0 ? rows_[static_cast<size_t>(selected_)].Key : "";
  // Needs rows_ sorted by sort key. The upper bound puts the new row after those with an equal
  // key, matching the stable order of SortRows.
  auto at = std::upper_bound(rows_.begin(), rows_.end(), row.Cells[kColSortKey],
                             [](const std::string& k, const ManagerRow& r) { return k < r.Cells[kColSortKey]; });
  const auto index = static_cast<int32_t>(at - rows_.begin());
  rows_.insert(at, std::move(row));
  if (!selectedKey.empty()) selected_ = FindKey(selectedKey);
  Notify(-1);
  return index;
}

void VoiceSetManager::RefreshFrqMark(int32_t i) {
  ManagerRow& r = Row(i);
  r.Cells[kColFrq] = FileExists(RowFrqPath(otoFolder, r.name())) ? std::string(kFrqMark) : "";
  Notify(i);
}

void VoiceSetManager::DeleteRowCache(int32_t i) { DeleteSampleCache(CacheDir, RowCacheSample(Row(i).name())); }

std::string VoiceSetManager::SamplePathOf(int32_t i) const { return SamplePathOfName(Row(i).name()); }

std::string VoiceSetManager::SamplePathOfName(std::string_view name) const {
  // A row naming a file outside the bank is shown, but nothing is read
  // from or written beside its sample.
  if (!IsUsableSampleName(name)) return {};
  return otoFolder + "\\" + std::string(name);
}

// Keeps the original bytes of each line, keyed by the record text that rows carry in Source. If
// two lines give the same record, emplace keeps the first. The records are built with the same
// prefixes as in ReadOtoIni, or the keys would not match.
void VoiceSetManager::RememberReadLines(std::string_view folder, const std::string& mainFile) {
  readLines_.clear();
  auto remember = [this](const std::string& path, const std::string& sub) {
    std::vector<OtoLine> lines;
    const std::vector<std::string> records = ReadOtoRecords(path, sub.empty() ? "" : sub + "\\", &lines);
    for (size_t k = 0; k < records.size(); ++k) readLines_.emplace(records[k], ReadLine{sub, std::move(lines[k])});
  };
  if (FileExists(mainFile)) remember(mainFile, "");
  for (const std::string& sub : voicebank::ListFolders(folder)) {
    const std::string subFile = std::string(folder) + "\\" + sub + "\\oto.ini";
    if (FitsEntryRecord(sub) && FileExists(subFile)) remember(subFile, sub);
  }
}

// Fills EntryTable in file order. Without a file it copies the shared oto table and the bytes that
// table was read from; with one it reads that file and the subfolders itself. A folder that has no
// oto.ini gives one bare record per sample.
void VoiceSetManager::ReadOtoIni(std::string_view folder, const std::string* file) {
  try {
    RememberReadLines(folder, file ? *file : std::string(folder) + "\\oto.ini");
  } catch (const std::exception&) {
    readLines_.clear();  // rows are then written from their cells
  }
  if (!file) {
    EntryTable = CurrentOtoTable().Entries();
    tableFiles_ = CurrentOtoTable().ReadFiles();
    return;
  }
  EntryTable.clear();
  tableFiles_.clear();
  try {
    if (FileExists(*file)) {
      EntryTable = ReadOtoRecords(*file, "", nullptr, &tableFiles_);
    } else {
      for (const std::string& f : FolderSamples(FolderPart(*file))) EntryTable.push_back(SampleFileName(f) + "\t");
    }
    for (const std::string& sub : voicebank::ListFolders(folder)) {
      if (!FitsEntryRecord(sub)) continue;
      const std::string subPath = std::string(folder) + "\\" + sub;
      if (FileExists(subPath + "\\oto.ini")) {
        for (std::string& r : ReadOtoRecords(subPath + "\\oto.ini", sub + "\\", nullptr, &tableFiles_))
          EntryTable.push_back(std::move(r));
      } else {
        for (const std::string& f : FolderSamples(subPath)) EntryTable.push_back(sub + "\\" + SampleFileName(f) + "\t");
      }
    }
  } catch (const std::exception& e) {
    if (EditorSettings().DebugMode) throw;
    // Outside debug mode the error is shown and the records gathered before it stay in EntryTable,
    // so the list can still be built from them.
    ui_.ShowError(kTrapTitle, e.what());
  }
}

void VoiceSetManager::BuildFromEntryTable(bool fullLoad) {
  ClearRows();
  // The bytes are copied with the rows, so listFiles_ describes the files that this list was built
  // from.
  listFiles_ = tableFiles_;
  std::vector<ManagerRow> rows;
  rows.reserve(EntryTable.size());
  std::unordered_set<std::string> keys;
  const size_t last = EntryTable.empty() ? 0 : EntryTable.size() - 1;
  for (size_t i = 0; i < EntryTable.size(); ++i) {
    // Progress is shown every 50 records against the highest index: 120 records give 0/119, 50/119
    // and 100/119.
    if (i % 50 == 0) ui_.ShowLoadStatus(std::to_string(i) + "/" + std::to_string(last));
    if (fullLoad && EntryTable[i].empty()) continue;
    AppendRecordRow(EntryTable[i], rows, keys);
  }
  // Taken before sorting, so the row selected at first is the first in file order and need not be
  // at the top of the list.
  std::string firstKey = rows.empty() ? "" : rows.front().Key;
  SortRows(rows);
  rows_ = std::move(rows);
  keys_ = std::move(keys);
  if (!firstKey.empty()) {
    selected_ = FindKey(firstKey);
    rows_[static_cast<size_t>(selected_)].Selected = true;
  }
}

// Adds a row for each sample file that no record names, then merges these rows into the sorted
// list. It must run after BuildFromEntryTable, which fills rows_ and keys_. The new names also go
// into EntryTable, after the records already there.
void VoiceSetManager::AddMissingSampleRows() {
  // The samples with no record, each looked up once in SampleIndexMap.
  SampleIndexMap.clear();
  for (size_t i = 0; i < EntryTable.size(); ++i) {
    if (EntryTable[i].empty()) continue;
    // The name is the text before the first tab, or the whole record when there is none. For
    // several records of one sample, emplace keeps the first index.
    SampleIndexMap.emplace(EntryTable[i].substr(0, EntryTable[i].find('\t')), static_cast<int32_t>(i));
  }
  ui_.ShowLoadStatus("search for entries...");
  std::vector<std::string> samples;
  // A file name read as CP932 whose bytes its text would not be written as
  // (a character CP932 holds in two forms) is remembered as the line a row
  // for it was read from, so that its line names the file by those bytes.
  auto listed = [this, &samples](const std::string& sub, const std::string& f) {
    const std::string name = SampleFileName(f);
    samples.push_back(sub.empty() ? name : sub + "\\" + name);
    if (name != f && Utf8ToCp932(name) != f) readLines_.emplace(samples.back(), ReadLine{sub, OtoLine{name, "", f, ""}});
  };
  for (const std::string& f : voicebank::ListFiles(otoFolder)) {
    if ((EndsWithNoCase(f, ".wav") || EndsWithNoCase(f, ".aiff")) && FitsEntryRecord(f)) listed("", f);
  }
  for (const std::string& sub : voicebank::ListFolders(otoFolder)) {
    if (!FitsEntryRecord(sub)) continue;
    ui_.ShowLoadStatus("searching " + otoFolder + "\\" + sub);
    for (const std::string& f : FolderSamples(otoFolder + "\\" + sub)) listed(sub, f);
  }
  // Indexes 0 to kMaxSampleIndex are allowed, which makes 10001 samples; after the message the
  // rest is cut off.
  if (samples.size() > static_cast<size_t>(kMaxSampleIndex) + 1) {
    ui_.ShowMessage("原音ファイル数が10000を超えました。一部の原音ファイルを正しく扱うことが出来ません");
    samples.resize(static_cast<size_t>(kMaxSampleIndex) + 1);
  }
  std::vector<ManagerRow> extra;
  for (const std::string& s : samples) {
    if (SampleIndexMap.count(s)) continue;
    // The index is taken before the push, when the table's size is the position the new record
    // will get.
    SampleIndexMap.emplace(s, static_cast<int32_t>(EntryTable.size()));
    EntryTable.push_back(s);
    AppendRecordRow(s, extra, keys_);
  }
  if (extra.empty()) return;
  // Copied before the merge, which moves the rows out of rows_ and would leave nothing to read the
  // key from.
  const std::string selectedKey = selected_ >= 0 ? rows_[static_cast<size_t>(selected_)].Key : "";
  SortRows(extra);
  std::vector<ManagerRow> merged;
  merged.reserve(rows_.size() + extra.size());
  // Both ranges must be sorted by the same key. On a tie the merge takes rows with a record before
  // the added ones.
  std::merge(std::make_move_iterator(rows_.begin()), std::make_move_iterator(rows_.end()),
             std::make_move_iterator(extra.begin()), std::make_move_iterator(extra.end()),
             std::back_inserter(merged), [](const ManagerRow& a, const ManagerRow& b) {
               return a.Cells[kColSortKey] < b.Cells[kColSortKey];
             });
  rows_ = std::move(merged);
  selected_ = selectedKey.empty() ? -1 : FindKey(selectedKey);
}

// The quick load: rows come from the records alone, and samples with no record are not searched
// for. ScanVoiceFolder does that search too, and lastLoadFull_ tells RestoreList which of the two
// to repeat.
void VoiceSetManager::LoadEntryList(const std::string* file) {
  txtOtoPath = otoFolder;
  ui_.ShowLoadStatus("loading alias...");
  ReadOtoIni(otoFolder, file);
  BuildFromEntryTable(false);
  lastLoadFull_ = false;
  ui_.ShowLoadStatus("");
  Notify(-1);
}

void VoiceSetManager::ScanVoiceFolder(const std::string* file) {
  txtOtoPath = otoFolder;
  ui_.ShowLoadStatus("loading alias...");
  ReadOtoIni(otoFolder, file);
  // Remembered before samples are added, so that this index afterwards points at the first added
  // sample, if there is one.
  const size_t records = EntryTable.size();
  // Rows for the records first (their progress), then the missing samples.
  BuildFromEntryTable(true);
  AddMissingSampleRows();
  if (selected_ < 0 && EntryTable.size() > records) {
    // No record gave a row: the first sample row built is the selected one.
    selected_ = FindKey(EntryTable[records]);
  }
  if (selected_ >= 0) rows_[static_cast<size_t>(selected_)].Selected = true;
  lastLoadFull_ = true;
  ui_.ShowLoadStatus("");
  Notify(-1);
}

// An alias match anywhere in the list goes before a file name match, and within each pass the
// first row in sorted order wins. The name is given without extension, so "a" finds a.wav or
// a.aiff.
bool VoiceSetManager::SelectEntry(std::string_view name) {
  int32_t hit = -1;
  for (size_t i = 0; i < rows_.size() && hit < 0; ++i) {
    if (rows_[i].Cells[kColAlias] == name) hit = static_cast<int32_t>(i);
  }
  const std::string aiff = std::string(name) + ".aiff";
  const std::string wav = std::string(name) + ".wav";
  for (size_t i = 0; i < rows_.size() && hit < 0; ++i) {
    if (rows_[i].name() == aiff || rows_[i].name() == wav) hit = static_cast<int32_t>(i);
  }
  if (hit < 0) return false;
  SelectRow(hit);
  return true;
}

// Follows CurrentKey rather than selected_. When the key is empty or its row is gone, the boxes
// keep what they show.
void VoiceSetManager::ShowParams() {
  const int32_t i = FindKey(CurrentKey);
  if (CurrentKey.empty() || i < 0) return;
  const ManagerRow& r = Row(i);
  Boxes.txtName = r.Cells[kColName];
  Boxes.txtAlias = r.Cells[kColAlias];
  Boxes.txtOffset = r.Cells[kColOffset];
  Boxes.txtFixedLen = r.Cells[kColConsonant];
  Boxes.txtEndBlank = r.Cells[kColBlank];
  Boxes.txtOffset2 = r.Cells[kColPreUtterance];
  Boxes.txtOverlap = r.Cells[kColOverlap];
  Boxes.cmdFreqListEnabled = FileExists(RowFrqPath(otoFolder, r.name()));
}

void VoiceSetManager::RestoreList() {
  // Rebuilt from the stored records themselves: the list is sorted while the
  // table is in file order, so rows and records do not pair by position.
  const std::string selectedKey = selected_ >= 0 ? rows_[static_cast<size_t>(selected_)].Key : "";
  // AddMissingSampleRows may append files found since the load, so the table is copied here and
  // put back after the rebuild.
  std::vector<std::string> table = EntryTable;
  BuildFromEntryTable(lastLoadFull_);
  if (lastLoadFull_) AddMissingSampleRows();
  EntryTable = std::move(table);
  // Goes back to the former row if its key came back; otherwise the selection made by the rebuild
  // stands.
  const int32_t again = FindKey(selectedKey);
  if (again >= 0) SelectRow(again);
  Notify(-1);
}

void VoiceSetManager::SetMultiSelect(bool on) {
  multiSelect_ = on;
  // Leaving multi-select reduces the marks to the current row, or to none when there is no current
  // row.
  if (!on) {
    for (ManagerRow& r : rows_) r.Selected = false;
    if (selected_ >= 0) rows_[static_cast<size_t>(selected_)].Selected = true;
  }
  Notify(-1);
}

// Brings the selection in line with CurrentKey before giving the index: if the selected row has
// another key, the row of CurrentKey is selected instead. Returns -1 with no selection, and throws
// when CurrentKey no longer names a row, so an edit cannot land on a different one.
int32_t VoiceSetManager::CurrentRow() {
  if (selected_ < 0) return -1;
  if (rows_[static_cast<size_t>(selected_)].Key != CurrentKey) {
    const int32_t i = FindKey(CurrentKey);
    if (i < 0) throw std::runtime_error("要素が見つかりません。");
    SelectRow(i);
  }
  return selected_;
}

// Sets CurrentKey but leaves selected_ alone; CurrentRow settles the difference later. A press
// outside the list just shows the values of the present CurrentKey again.
void VoiceSetManager::PressRow(int32_t i) {
  if (i >= 0 && i < RowCount()) CurrentKey = Row(i).Key;
  ShowParams();
}

}  // namespace nesk
