// The voice-set manager's opening and closing, the writing of oto.ini and
// the commands that change rows.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "songdata/VoiceBankText.h"
#include "platform/atomic_file.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "services/FileMessages.h"
#include "platform/text_codec.h"
#include "platform/text_util.h"
#include "services/EditorSettings.h"
#include "services/Messages.h"
#include "songdata/OtoEntries.h"
#include "voicebank/VoiceSetManager.h"

namespace nesk {

namespace {

// The folder name of a row's sub-folder part ("sub\" of "sub\a.wav"), when
// that part is one plain name of a direct sub-folder; "" otherwise, and the
// row then belongs to the root file.
std::string PlainSubFolder(std::string_view name) {
  const size_t cut = name.rfind('\\');
  if (cut == std::string_view::npos) return "";
  const std::string_view sub = name.substr(0, cut);
  if (sub.empty() || sub == "." || sub == ".." || sub.find_first_of("\\/:") != std::string_view::npos) return "";
  return std::string(sub);
}

// Replaces several files at once: each new text goes to a temporary file
// beside its target first; only when all of them are written are they
// renamed over the targets. On failure nothing is replaced.
bool ReplaceFilesTogether(const std::vector<std::pair<std::string, std::string>>& files, std::string& error) {
  std::vector<std::string> temps;
  auto dropTemps = [&] {
    for (const std::string& t : temps) DeleteFile(t);
  };
  for (const auto& [path, bytes] : files) {
    const std::string temp = path + ".nesk-new";
    if (!WriteFileAtomic(temp, bytes, &error)) {
      dropTemps();
      error = CannotWriteText(path, error);
      return false;
    }
    temps.push_back(temp);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    std::error_code ec;
    std::filesystem::rename(FsPath(temps[i]), FsPath(files[i].first), ec);
    if (ec) {
      for (size_t k = i; k < temps.size(); ++k) DeleteFile(temps[k]);
      error = CannotWriteText(files[i].first, ec.message());
      return false;
    }
  }
  return true;
}

// Whether an oto.ini line, written in CP932, reads back as the name and the
// six values it was made of: one "=", no line break, no TAB (the reader's
// field separator), six comma fields, and every character held by CP932
// (bytes that came from a file as bytes go back as the same bytes).
bool LineReadsBack(const std::string& line) {
  if (line.find_first_of("\t\r\n") != std::string::npos) return false;
  if (!Cp932Keeps(line)) return false;
  const std::vector<std::string> sides = SplitText(line, "=");
  return sides.size() == 2 && !sides[0].empty() &&
         SplitText(sides[1], ",").size() == static_cast<size_t>(kColOverlap - kColAlias + 1);
}

// The bytes of a line's name. Where the name is the one read (whole, after a
// folder, or the part of it after a backslash), that part keeps the bytes the
// file held, so that a character CP932 holds in two forms still names the
// file it named.
std::string NameBytes(const std::string& name, const OtoLine* read) {
  if (!read) return Utf8ToCp932(name);
  const std::string& readName = read->name;
  if (name.size() >= readName.size() && name.compare(name.size() - readName.size(), readName.size(), readName) == 0) {
    const std::string folder = name.substr(0, name.size() - readName.size());
    if (folder.empty() || folder.back() == '\\') return Utf8ToCp932(folder) + read->nameBytes;
  }
  // Every character has as many bytes in either form, so the part's bytes
  // are as many as its usual form has, at the end of the name's bytes.
  const std::string usual = Utf8ToCp932(name);
  const std::string& readBytes = read->nameBytes;
  if (usual.size() < readBytes.size() && readBytes[readBytes.size() - usual.size() - 1] == '\\') {
    std::string tail = readBytes.substr(readBytes.size() - usual.size());
    if (Cp932ToUtf8(tail) == name) return tail;
  }
  return usual;
}

}  // namespace

bool VoiceSetManager::BeginDialog(const std::string& folder, const std::string& target, const std::string& target2,
                                  const std::string& cacheDir, const std::string& resamplerPath, bool quick) {
  otoFolder = folder;
  Target = TrimBlanks(target);
  Target2 = TrimBlanks(target2);
  CacheDir = cacheDir;
  tool2Path = resamplerPath;
  noFolderMatching = quick;
  InitPressCount = 0;
  Modified = false;
  writeError_.clear();
  if (otoFolder != txtOtoPath) {
    if (quick) {
      LoadEntryList();
    } else {
      ScanVoiceFolder();
    }
  } else {
    ReadOtoIni(otoFolder);
  }
  bool found = false;
  if (!target.empty() || !target2.empty()) {
    found = SelectEntry(Target);
    if (!found) found = SelectEntry(Target2);
  }
  if (selected_ >= 0) CurrentKey = rows_[static_cast<size_t>(selected_)].Key;
  ShowParams();
  return found;
}

bool VoiceSetManager::EndDialog() {
  if (Confirmed) {
    if (!WriteOtoIni()) {
      if (keptChangedFiles_) {
        // The files stay as they are on disk, and so does what the list
        // shows from now on.
        const std::string mainFile = txtOtoPath + "\\oto.ini";
        if (lastLoadFull_) {
          ScanVoiceFolder(&mainFile);
        } else {
          LoadEntryList(&mainFile);
        }
        ShowParams();
        return true;
      }
      if (!unreadableRows_.empty()) {
        ui_.ShowMessage(writeError_);
      } else if (!txtOtoPath.empty()) {
        ui_.ShowError("予期せぬエラー", writeError_);
      }
      return false;
    }
    return true;
  }
  if (Modified) RestoreList();
  return false;
}

bool VoiceSetManager::WriteOtoIni(const std::string* file) {
  writeError_.clear();
  unreadableRows_.clear();
  keptChangedFiles_ = false;
  std::string mainFile = txtOtoPath + "\\oto.ini";
  bool split = true;
  if (file) {
    split = NativePath(*file) == NativePath(mainFile);
    mainFile = *file;
  }
  if (txtOtoPath.empty()) {
    writeError_ = "no voice folder";
    return false;
  }
  const std::string outputName = FileNamePart(mainFile);
  std::vector<std::pair<std::string, std::string>> files{{mainFile, ""}};
  std::map<std::string, size_t> fileOfFolder;
  for (size_t i = 0; i < rows_.size(); ++i) {
    size_t target = 0;
    bool asRead = false;
    std::string bytes;
    const std::string line = RowLine(i, split, outputName, files, fileOfFolder, target, asRead, bytes);
    bool described = false;
    for (int c = kColAlias; c <= kColOverlap; ++c) described = described || !rows_[i].Cells[static_cast<size_t>(c)].empty();
    if (!asRead && !LineReadsBack(line)) {
      // A sample the folder lists but nothing describes comes back from the
      // listing at the next load; a described one is not written wrong.
      if (described) unreadableRows_.push_back(static_cast<int32_t>(i));
      continue;
    }
    files[target].second += bytes + "\r\n";
  }
  if (!unreadableRows_.empty()) {
    std::string names;
    for (int32_t i : unreadableRows_) names += "\r\n" + Row(i).name();
    writeError_ = GetMessageText(
        "次のエントリはoto.iniに正しく書けないため、保存しませんでした。名前や値の「=」「,」、CP932にない文字を直してください。{1}",
        names);
    return false;
  }
  // A file chosen under another name was asked about by its save dialog.
  if (!file && !ConfirmWritingOverChanges(files)) {
    keptChangedFiles_ = true;
    writeError_ = "kept the files changed on disk";
    return false;
  }
  if (!ReplaceFilesTogether(files, writeError_)) return false;
  if (split) {
    for (const auto& [path, bytes] : files) listFiles_[NativePath(path)] = bytes;
  }
  return true;
}

std::vector<std::string> VoiceSetManager::ChangedOnDisk(
    const std::vector<std::pair<std::string, std::string>>& files) const {
  // A file that is gone is written anew; one the list was not read from
  // (made since) counts as changed.
  std::vector<std::string> changed;
  for (const auto& [path, bytes] : files) {
    if (!PathExists(path)) continue;
    std::string now;
    const auto known = listFiles_.find(NativePath(path));
    if (known == listFiles_.end() || !ReadWholeFile(path, now) || known->second != now) changed.push_back(path);
  }
  return changed;
}

bool VoiceSetManager::ConfirmWritingOverChanges(const std::vector<std::pair<std::string, std::string>>& files) {
  const std::vector<std::string> changed = ChangedOnDisk(files);
  if (changed.empty()) return true;
  std::string names;
  for (const std::string& path : changed) names += "\r\n" + path;
  return ui_.AskYesNo(GetMessageText("次のファイルは、読み込んだ後か最後に保存した後に、ほかで書き換えられています。{1}\\n\\n"
                                     "上書きして保存しますか？\\n「いいえ」を選ぶと、ファイルはそのままにして読み込み直します。",
                                     names),
                      ManagerIcon::Warning);
}

std::string VoiceSetManager::RowLine(size_t i, bool split, const std::string& outputName,
                                     std::vector<std::pair<std::string, std::string>>& files,
                                     std::map<std::string, size_t>& fileOfFolder, size_t& target, bool& asRead,
                                     std::string& bytes) {
  ManagerRow& row = rows_[i];
  auto subFile = [&](const std::string& sub) {
    auto [it, added] = fileOfFolder.emplace(sub, files.size());
    if (added) files.emplace_back(txtOtoPath + "\\" + sub + "\\" + outputName, "");
    return it->second;
  };
  const auto read = row.Source.empty() ? readLines_.end() : readLines_.find(row.Source);
  const bool known = read != readLines_.end();
  std::string lineName = row.name();
  target = 0;
  if (split && known && !read->second.folder.empty() && DirectoryExists(txtOtoPath + "\\" + read->second.folder)) {
    // A line of a sub-folder's file goes back there under the name it had,
    // also one naming a file outside that folder or holding a backslash.
    target = subFile(read->second.folder);
    lineName = read->second.line.name;
  } else if (split) {
    const std::string sub = PlainSubFolder(row.name());
    if (!sub.empty() && DirectoryExists(txtOtoPath + "\\" + sub)) {
      target = subFile(sub);
      lineName = row.name().substr(row.name().rfind('\\') + 1);
    }
  }
  if (row.Cells[kColOverlap].empty() && !row.Cells[kColPreUtterance].empty()) {
    row.Cells[kColOverlap] = OverlapFromPreUtterance(row.Cells[kColPreUtterance]);
    Notify(static_cast<int32_t>(i));
  }
  // A line holding a TAB in its name or values was split into other cells
  // than its own: while nobody changes the row, it is written back as read.
  asRead = known && (read->second.line.name + read->second.line.values).find('\t') != std::string::npos;
  if (asRead) {
    std::vector<std::string> cells = SplitText(row.Source, "\t");
    cells.resize(kColOverlap + 1);
    asRead = std::equal(cells.begin(), cells.end(), row.Cells.begin());
  }
  const OtoLine* readLine = known ? &read->second.line : nullptr;
  if (asRead) {
    const ReadLine& r = read->second;
    if (target == 0) lineName = split || r.folder.empty() ? r.line.name : r.folder + "\\" + r.line.name;
    bytes = NameBytes(lineName, readLine) + "=" + r.line.valueBytes;
    return lineName + "=" + r.line.values;
  }
  // Each value the row still holds as read keeps the bytes it had.
  constexpr size_t kValues = kColOverlap - kColAlias + 1;
  std::vector<std::string> readValues, readValueBytes;
  if (readLine) {
    readValues = SplitText(readLine->values, ",");
    readValueBytes = SplitText(readLine->valueBytes, ",");
  }
  readValues.resize(kValues);
  readValueBytes.resize(kValues);
  std::string line = lineName + "=";
  bytes = NameBytes(lineName, readLine) + "=";
  for (int c = kColAlias; c <= kColOverlap; ++c) {
    if (c > kColAlias) {
      line += ",";
      bytes += ",";
    }
    const std::string& cell = row.Cells[static_cast<size_t>(c)];
    const size_t v = static_cast<size_t>(c - kColAlias);
    line += cell;
    bytes += readLine && cell == readValues[v] ? readValueBytes[v] : Utf8ToCp932(cell);
  }
  return line;
}

void VoiceSetManager::cmdSet() {
  if (!Boxes.txtOffset.empty()) Boxes.txtOffset = LeadingNumberText(Boxes.txtOffset);
  SetMultiSelect(false);
  const int32_t i = CurrentRow();
  if (i >= 0) {
    ManagerRow& r = Row(i);
    r.Cells[kColAlias] = Boxes.txtAlias;
    r.Cells[kColOffset] = DoubleText(NonNegative(Boxes.txtOffset));
    r.Cells[kColConsonant] = DoubleText(NonNegative(Boxes.txtFixedLen));
    r.Cells[kColBlank] = DoubleText(Val(Boxes.txtEndBlank));
    r.Cells[kColPreUtterance] = DoubleText(NonNegative(Boxes.txtOffset2));
    r.Cells[kColOverlap] = DoubleText(Val(Boxes.txtOverlap));
    DeleteRowCache(i);
    Modified = true;
    Notify(i);
  }
  InitPressCount = 0;
}

void VoiceSetManager::cmdClear() {
  auto emptyBoxes = [this] {
    Boxes.txtAlias.clear();
    Boxes.txtOffset.clear();
    Boxes.txtFixedLen.clear();
    Boxes.txtEndBlank.clear();
    Boxes.txtOffset2.clear();
    Boxes.txtOverlap.clear();
  };
  auto clearRow = [this](int32_t i) {
    for (int c = kColAlias; c <= kColOverlap; ++c) Row(i).Cells[static_cast<size_t>(c)].clear();
  };
  if (!multiSelect_) {
    if (selected_ >= 0) {
      clearRow(CurrentRow());
      emptyBoxes();
      Modified = true;
    }
  } else if (ui_.AskOkCancel("選択したエントリを全てクリアします", ManagerIcon::None)) {
    for (int32_t i : SelectedRows()) clearRow(i);
    emptyBoxes();
    Modified = true;
  }
  InitPressCount = 0;
  Notify(-1);
}

void VoiceSetManager::cmdCopy() {
  if (selected_ >= 0) {
    const int32_t i = CurrentRow();
    ManagerRow copy = Row(i);
    copy.Selected = false;
    copy.Key = MakeKey(copy.name());
    keys_.insert(copy.Key);
    // The copy has the same sort key, so it stands right after its source.
    rows_.insert(rows_.begin() + i + 1, std::move(copy));
    Modified = true;
  }
  InitPressCount = 0;
  Notify(-1);
}

void VoiceSetManager::cmdDel() {
  if (ui_.AskOkCancel("選択したエントリを削除します。\n削除するとパラメータがクリアされますが、ファイルは削除しません。",
                      ManagerIcon::Information)) {
    auto removeAt = [this](int32_t i) {
      keys_.erase(Row(i).Key);
      rows_.erase(rows_.begin() + i);
      if (selected_ > i) --selected_;
      else if (selected_ == i) selected_ = -1;
    };
    if (multiSelect_) {
      std::vector<int32_t> sel = SelectedRows();
      for (auto it = sel.rbegin(); it != sel.rend(); ++it) removeAt(*it);
      if (selected_ < 0 && !rows_.empty()) {
        const int32_t first = sel.empty() ? 0 : sel.front();
        selected_ = std::min(first, RowCount() - 1);
      }
    } else if (selected_ >= 0) {
      const int32_t i = FindKey(CurrentKey);
      if (i < 0) throw std::runtime_error("要素が見つかりません。");
      const int32_t was = selected_;
      removeAt(i);
      // The list then selects the row that took the removed row's place.
      if (selected_ < 0 && !rows_.empty()) selected_ = std::min(was, RowCount() - 1);
      if (selected_ >= 0) {
        for (ManagerRow& r : rows_) r.Selected = false;
        rows_[static_cast<size_t>(selected_)].Selected = true;
        CurrentKey = rows_[static_cast<size_t>(selected_)].Key;
        ShowParams();
      }
    }
    Modified = true;
  }
  InitPressCount = 0;
  Notify(-1);
}

void VoiceSetManager::ReloadEntry(int32_t i) {
  ManagerRow& row = Row(i);
  if (!IsUsableSampleName(row.name())) return;
  const std::string samplePath = otoFolder + "\\" + row.name();
  const std::string entryFile = FolderPart(samplePath) + "\\oto.ini";
  const std::string fileName = FileNamePart(samplePath);
  if (!FileExists(entryFile)) return;
  std::string bytes;
  if (!ReadWholeFile(entryFile, bytes)) throw std::runtime_error(CannotReadText(entryFile));
  for (const std::string& line : SplitTextLines(Cp932ToUtf8(bytes))) {
    std::vector<std::string> sides = SplitText(line, "=");
    sides.resize(2);
    if (sides[0] != fileName) continue;
    std::vector<std::string> values = SplitText(sides[1], ",");
    if (values[0] != row.Cells[kColAlias]) continue;
    // A line with fewer than six values leaves the missing ones empty.
    values.resize(6);
    for (int c = 1; c < 6; ++c) row.Cells[static_cast<size_t>(c + 1)] = values[static_cast<size_t>(c)];
    Notify(i);
    return;
  }
}

void VoiceSetManager::mnReloadEntry() {
  if (multiSelect_) {
    for (int32_t i : SelectedRows()) ReloadEntry(i);
  } else if (selected_ >= 0) {
    ReloadEntry(selected_);
  }
}

void VoiceSetManager::AliasFromFileNames() {
  const std::string which = multiSelect_ ? "選択したエントリ" : "全てのエントリ";
  if (!ui_.AskOkCancel(which + "のファイル名（.wav抜き）をエイリアスに設定します", ManagerIcon::None)) return;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (multiSelect_ && !rows_[i].Selected) continue;
    rows_[i].Cells[kColAlias] = RowCacheSample(FileNamePart(rows_[i].name()));
  }
  ShowParams();
  Notify(-1);
}

void VoiceSetManager::ClearAliases() {
  const std::string which = multiSelect_ ? "選択したエントリ" : "全てのエントリ";
  if (!ui_.AskOkCancel(which + "のエイリアスをクリアします", ManagerIcon::None)) return;
  for (ManagerRow& r : rows_) {
    if (multiSelect_ && !r.Selected) continue;
    r.Cells[kColAlias].clear();
  }
  ShowParams();
  Notify(-1);
}

}  // namespace nesk
