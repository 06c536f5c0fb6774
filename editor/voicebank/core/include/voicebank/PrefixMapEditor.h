// The prefix map editor's model (frmPrefixmap): the lines of a voice
// folder's prefix.map as rows of key, prefix and suffix, the boxes that show
// what the selected rows share, and the writing of the file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

struct PrefixMapRow {
  std::string key, prefix, suffix;
  bool selected = false;
};

class PrefixMapEditorModel {
 public:
  std::string otoPath;
  std::vector<PrefixMapRow> rows;
  std::string txtKey, txtPrefix, txtSuffix;

  std::string FilePath() const { return otoPath + "\\prefix.map"; }
  // The rows from the file, or 84 rows B7 ... C1 with empty fields when the
  // folder has none.
  void FillPrefixMapList();
  // The boxes from the selected rows.
  void ShowSelection();
  void cmdSet();
  void cmdClear();
  void cmdSelAll();
  // Writes every row (CP932, CR LF, atomically); false when it cannot.
  bool Write(std::string* error = nullptr) const;
};

}  // namespace nesk
