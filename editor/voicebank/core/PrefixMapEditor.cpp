// The prefix map editor's rows and file.
#include "voicebank/PrefixMapEditor.h"

#include "songdata/VoiceBankText.h"
#include "platform/paths.h"
#include "services/FileMessages.h"
#include "platform/text_codec.h"
#include "platform/text_util.h"
#include "services/NoteNames.h"

namespace nesk {

// Rebuilds the rows from the file. With no file, 84 empty rows run from note 83 down to note 0; a
// file that exists but cannot be read leaves the list empty, so it does not pass for a fresh map.
void PrefixMapEditorModel::FillPrefixMapList() {
  rows.clear();
  std::string bytes;
  if (!FileExists(FilePath()) || !ReadWholeFile(FilePath(), bytes)) {
    if (!FileExists(FilePath())) {
      for (int32_t n = 83; n >= 0; --n) rows.push_back({NoteNumToName(n), "", ""});
    }
    return;
  }
  for (const std::string& line : SplitTextLines(Cp932ToUtf8(bytes))) {
    if (line.empty()) continue;
    std::vector<std::string> f = SplitText(line, "\t");
    // Short lines gain empty fields and surplus ones are dropped, so the three accesses below are
    // in range.
    f.resize(3);
    if (f[0].empty()) continue;
    rows.push_back({f[0], f[1], f[2]});
  }
}

// The first selected row fills the boxes, and a later row that differs blanks the box concerned:
// prefixes A, A and B show nothing. With no selection the boxes keep their text.
void PrefixMapEditorModel::ShowSelection() {
  int count = 0;
  for (const PrefixMapRow& r : rows) {
    if (!r.selected) continue;
    if (count++ == 0) {
      txtKey = r.key;
      txtPrefix = r.prefix;
      txtSuffix = r.suffix;
      continue;
    }
    if (r.prefix != txtPrefix) txtPrefix.clear();
    if (r.suffix != txtSuffix) txtSuffix.clear();
  }
  if (count > 1) txtKey.clear();
}

// Both boxes go to each selected row, so a box left blank because the rows differed clears that
// field in them.
void PrefixMapEditorModel::cmdSet() {
  for (PrefixMapRow& r : rows) {
    if (!r.selected) continue;
    r.prefix = txtPrefix;
    r.suffix = txtSuffix;
  }
}

void PrefixMapEditorModel::cmdClear() {
  for (PrefixMapRow& r : rows) {
    if (!r.selected) continue;
    r.prefix.clear();
    r.suffix.clear();
  }
}

void PrefixMapEditorModel::cmdSelAll() {
  for (PrefixMapRow& r : rows) r.selected = true;
}

bool PrefixMapEditorModel::Write(std::string* error) const {
  std::string text;
  for (const PrefixMapRow& r : rows) text += r.key + "\t" + r.prefix + "\t" + r.suffix + "\r\n";
  const bool ok = WriteCp932File(FilePath(), text);
  if (!ok && error) *error = CannotWriteText(FilePath());
  return ok;
}

}  // namespace nesk
