// The voice-set manager's model (frmVoicesetManager without its widgets): the
// list of oto.ini entries of one voice folder and its direct sub-folders, one
// row per entry (plus, after a full load, one empty row per sample no entry
// names), the edit boxes of the current row, the commands that change rows,
// and the writing of the list back to oto.ini files.
//
// The list is kept sorted by its hidden sort key (column 8). Every row has a
// unique key: its name, or the name and the first free counter 0, 1, 2, ...
#pragma once
#include <array>
#include <map>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "songdata/OtoEntries.h"

namespace nesk {

// Columns of a row.
enum ManagerColumn : int {
  kColName = 0,
  kColAlias = 1,
  kColOffset = 2,
  kColConsonant = 3,
  kColBlank = 4,
  kColPreUtterance = 5,
  kColOverlap = 6,
  kColFrq = 7,
  kColSortKey = 8,
};
inline constexpr int kManagerColumns = 9;
// The mark of a row whose frequency table exists.
inline constexpr std::string_view kFrqMark = "○";

struct ManagerRow {
  std::string Key;
  std::array<std::string, kManagerColumns> Cells;
  bool Selected = false;  // part of the selection (multi-row mode)
  std::string Source;     // the record the row was built from ("" for a new row)
  const std::string& name() const { return Cells[kColName]; }
};

// The edit boxes on the right of the list.
struct ManagerEditBoxes {
  std::string txtName, txtAlias, txtOffset, txtFixedLen, txtEndBlank, txtOffset2, txtOverlap;
  bool cmdFreqListEnabled = false;
};

enum class ManagerIcon { None, Information, Warning };

// What the manager asks of its window and of the user. The forms implement
// it with message boxes and the main window's status bar; tests use a fake.
class VoiceSetManagerUi {
 public:
  virtual ~VoiceSetManagerUi() = default;
  // The third panel of the main window's status bar ("" empties it).
  virtual void ShowLoadStatus(std::string_view text) = 0;
  // A box with OK and Cancel and no title; true for OK.
  virtual bool AskOkCancel(std::string_view text, ManagerIcon icon) = 0;
  // A box with Yes and No and no title; true for Yes.
  virtual bool AskYesNo(std::string_view text, ManagerIcon icon) = 0;
  // A box with OK only and no title.
  virtual void ShowMessage(std::string_view text) = 0;
  // A box with a title (the error traps).
  virtual void ShowError(std::string_view title, std::string_view text) = 0;
};

// The sort key of a row name: the CP932 code of its first character as four
// upper-case hexadecimal digits, then the name ("0061a.wav", "82A0あ.wav").
std::string ManagerSortKey(std::string_view name);
// The frequency table of a sample named relative to the folder: the name and
// ".frq", with ".wav.frq" made "_wav.frq".
std::string RowFrqPath(std::string_view otoFolder, std::string_view name);
// The name under which a row's sample appears in cached renders: the name
// less a trailing ".wav" or ".aiff" (case-sensitive), as the render code
// names the sample of a note.
std::string RowCacheSample(std::string_view name);
// The sample files a full load lists: the folder's files whose lower-cased
// name ends in ".wav" or ".aiff", then for each direct sub-folder its "*.wav"
// files or, only when there is none, its "*.aiff" files ("sub\x.wav").
std::vector<std::string> ListBankSamples(std::string_view folder);
// An oto.ini line as it was read: the two sides of its "=", as text and as
// the bytes the file held.
struct OtoLine {
  std::string name, values;
  std::string nameBytes, valueBytes;
};
// The oto.ini records of a file: "name<TAB>v1<TAB>v2..." for every line with
// exactly one "=" (empty lines and other lines skipped). prefix goes before
// each name. lines, when given, receives each record's line; read, when
// given, the file's bytes.
std::vector<std::string> ReadOtoRecords(std::string_view otoIniPath, std::string_view prefix,
                                        std::vector<OtoLine>* lines = nullptr, OtoFileBytes* read = nullptr);

// Numbers of the edit boxes: the leading decimal number (0 when none) in its
// shortest text, and the same with negatives made 0.
std::string LeadingNumberText(std::string_view text);
double NonNegative(std::string_view text);
// The overlap that writing fills in from a pre-utterance: half the
// pre-utterance rounded (halves to even), truncated toward zero.
std::string OverlapFromPreUtterance(std::string_view preUtterance);

class VoiceSetManager {
 public:
  explicit VoiceSetManager(VoiceSetManagerUi& ui);

  // ---- Dialog state ----
  std::string otoFolder;
  std::string Target, Target2;
  std::string CacheDir;
  std::string tool2Path;
  bool noFolderMatching = false;
  std::vector<std::string> EntryTable;
  std::unordered_map<std::string, int32_t> SampleIndexMap;
  std::string CurrentKey;
  bool Confirmed = false;
  int16_t EditorResult = 0;
  int32_t InitPressCount = 0;
  bool Modified = false;
  // The folder the list shows (txtOtoPath); empty before the first load.
  std::string txtOtoPath;
  ManagerEditBoxes Boxes;

  // ---- The list ----
  const std::vector<ManagerRow>& Rows() const { return rows_; }
  int32_t RowCount() const { return static_cast<int32_t>(rows_.size()); }
  ManagerRow& Row(int32_t i) { return rows_.at(static_cast<size_t>(i)); }
  const ManagerRow& Row(int32_t i) const { return rows_.at(static_cast<size_t>(i)); }
  // Index of the row with this key, or -1.
  int32_t FindKey(std::string_view key) const;
  // The list's selected row (the focused one), or -1.
  int32_t SelectedIndex() const { return selected_; }
  // Makes row i the selected row; in single-row mode it alone is selected,
  // in multi-row mode it joins the selection unless `extend` is false.
  void SelectRow(int32_t i, bool extend = false);
  // Multi-row selection: the rows marked selected, in list order.
  std::vector<int32_t> SelectedRows() const;
  void SetRowSelected(int32_t i, bool on);
  // The selection as a list view reports it: the selected rows and the
  // focused one (-1: none).
  void SetSelection(const std::vector<int32_t>& rows, int32_t focus);
  void SelectAll();
  bool MultiSelect() const { return multiSelect_; }
  // Called with the index of a changed row, or -1 when the whole list changed.
  std::function<void(int32_t)> OnRowsChanged;

  // ---- Loading ----
  // Fills EntryTable: without a file a copy of the current bank's entries,
  // with one the file's records (or the folder's samples when it does not
  // exist), then the records of each direct sub-folder of `folder`.
  void ReadOtoIni(std::string_view folder, const std::string* file = nullptr);
  // The quick load: rows for the records only.
  void LoadEntryList(const std::string* file = nullptr);
  // The full load: rows for the records, then an empty row for every sample
  // that no record names.
  void ScanVoiceFolder(const std::string* file = nullptr);
  // Selects the first row whose alias is the name, else whose name is the
  // name and ".aiff" or ".wav".
  bool SelectEntry(std::string_view name);
  // The edit boxes from the current row.
  void ShowParams();
  // The dialog closed without confirmation after changes: the rows are built
  // again from EntryTable (by their own records, not by position).
  void RestoreList();
  void SetMultiSelect(bool on);

  // ---- Opening and closing ----
  // Steps 1-4 of ShowDialog: keeps the arguments, loads the list when the
  // folder changed, selects the target, takes the current row. Returns
  // whether a target row was found (for the quick mode).
  bool BeginDialog(const std::string& folder, const std::string& target, const std::string& target2,
                   const std::string& cacheDir, const std::string& resamplerPath, bool quick);
  // Step 6: writes the list when confirmed, else restores it when modified.
  // Returns Confirmed, made false when a file could not be written. When an
  // oto.ini changed on disk since the list was read from it and the user
  // keeps it, nothing is written, the list is read again from the files and
  // the result is true: the caller reloads the bank as it is on disk.
  bool EndDialog();
  // Writes every row to the oto.ini files (the folder's and its
  // sub-folders'), or all rows to one given file. Every file is prepared
  // first and replaced only when all of them could be written; false (and
  // no file changed) otherwise, or when no folder is shown. Without a file,
  // an oto.ini that changed on disk since the list was read from it (or last
  // written) is written over only when the user says Yes.
  bool WriteOtoIni(const std::string* file = nullptr);
  // Whether the last WriteOtoIni wrote nothing because the user kept the
  // files changed on disk.
  bool KeptChangedFiles() const { return keptChangedFiles_; }
  // Why the last WriteOtoIni failed.
  const std::string& WriteError() const { return writeError_; }
  // The described rows whose oto.ini line would not read back as the row,
  // which made the last WriteOtoIni write nothing.
  const std::vector<int32_t>& UnreadableRows() const { return unreadableRows_; }

  // ---- Commands (buttons and menu items) ----
  void cmdOK() { Confirmed = true; }
  void cmdClose() { Confirmed = false; }
  void cmdSet();
  void cmdClear();
  void cmdCopy();
  void cmdDel();
  void ReloadEntry(int32_t row);
  void mnReloadEntry();
  void AliasFromFileNames();  // double-click on txtAlias
  void ClearAliases();        // double-click on Label3
  // The row the single-row commands act on: the row of CurrentKey, made the
  // selected row when the selection moved elsewhere; -1 without a selection.
  int32_t CurrentRow();
  // A press on a row (or on none: -1) makes it the current row and shows it.
  void PressRow(int32_t i);

  // Adds a row (kept in sort order) and gives its index; used by the loads
  // and by the frequency-table commands' callers.
  int32_t AddRow(std::string_view name, const std::array<std::string, 6>& values);
  // The frq mark of a row from the file system.
  void RefreshFrqMark(int32_t i);
  // Deletes the cached renders of a row's sample.
  void DeleteRowCache(int32_t i);
  // The sample of row i (or of a row's name) inside the bank; empty when the
  // name points outside it.
  std::string SamplePathOf(int32_t i) const;
  std::string SamplePathOfName(std::string_view name) const;

 private:
  std::string MakeKey(const std::string& name) const;
  void ClearRows();
  // Builds rows from records in bulk, sorted once at the end.
  void AppendRecordRow(const std::string& record, std::vector<ManagerRow>& out,
                       std::unordered_set<std::string>& keys) const;
  void SortRows(std::vector<ManagerRow>& rows);
  void Notify(int32_t i) {
    if (OnRowsChanged) OnRowsChanged(i);
  }
  void BuildFromEntryTable(bool fullLoad);
  void AddMissingSampleRows();
  // Where a record was read: the sub-folder whose oto.ini holds it ("" for
  // the bank's own file) and the line itself.
  struct ReadLine {
    std::string folder;
    OtoLine line;
  };
  void RememberReadLines(std::string_view folder, const std::string& mainFile);
  // The line a row is written as, its bytes (each part of it the row keeps
  // from its read line in the bytes the file held), and into which file of
  // files (the bank's own file first, then sub-folder files by name in
  // fileOfFolder).
  std::string RowLine(size_t i, bool split, const std::string& outputName,
                      std::vector<std::pair<std::string, std::string>>& files,
                      std::map<std::string, size_t>& fileOfFolder, size_t& target, bool& asRead,
                      std::string& bytes);

  VoiceSetManagerUi& ui_;
  std::vector<ManagerRow> rows_;
  std::unordered_set<std::string> keys_;
  int32_t selected_ = -1;
  bool multiSelect_ = false;
  bool lastLoadFull_ = true;
  // Of the files about to be written, those that changed on disk since the
  // list was read from them or last written; the user says whether to write
  // over them.
  std::vector<std::string> ChangedOnDisk(const std::vector<std::pair<std::string, std::string>>& files) const;
  bool ConfirmWritingOverChanges(const std::vector<std::pair<std::string, std::string>>& files);

  std::string writeError_;
  std::vector<int32_t> unreadableRows_;
  bool keptChangedFiles_ = false;
  // The oto.ini files EntryTable was read from (the bank's entries: the
  // files the editor read them from), and those the rows were built from or
  // last written to, with their bytes.
  OtoFileBytes tableFiles_;
  OtoFileBytes listFiles_;
  // The lines the records of the last read came from, by record (the first
  // of equal records). A row not edited since is written back as its line,
  // into the file it came from.
  std::unordered_map<std::string, ReadLine> readLines_;
};

}  // namespace nesk
