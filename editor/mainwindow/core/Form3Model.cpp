/*
 * Keeps the values of a project settings form and writes them back to the project's texts. Load
 * fills the voice list, selects the project's voice folder and finds the cache folder; the
 * selection methods then keep the combo text, its index, the menu ticks and OtoFolder in step.
 * Accept needs a Load before it, because it compares the edited values with the earlier ones and
 * may clear the cache folder that Load chose.
 */
#include "mainwindow/Form3Model.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "platform/text_codec.h"
#include "platform/text_util.h"
#include "render/RenderCache.h"
#include "services/Instance.h"
#include "songdata/NoteData.h"
#include "songdata/OldProjectRead.h"

namespace nesk {

namespace {

// Field n of a "name<TAB>folder..." record.
std::string RecordField(const std::string& record, size_t n) {
  const std::vector<std::string> fields = SplitText(record, "\t");
  return n < fields.size() ? fields[n] : std::string();
}

}  // namespace

void Form3Model::Load(const Form3Texts& inputs, const std::vector<std::string>& voiceBanks, bool useDll,
                      const std::string& tempDir) {
  // The list is filled before a folder is selected, since filling clears the combo index and text
  // that SelectVoiceFolder sets.
  FillVoiceList(voiceBanks, "");
  UseDll = useDll;
  ProjectName = inputs.ProjectName;
  OutputWavName = inputs.OutFileName;
  SelectVoiceFolder(inputs.OtoFolder, "");
  Tool1Path = inputs.Tool1Path;
  Tool2Path = inputs.Tool2Path;
  Flags = inputs.Flags;
  // The folder must be known before UpdateDeleteCacheButton searches it.
  cacheFolder_ = inputs.CacheDir.empty() ? tempDir + "\\temp.cache" : inputs.CacheDir;
  UpdateDeleteCacheButton();
  CheckMenu();
}

void Form3Model::FillVoiceList(const std::vector<std::string>& voiceBanks, const std::string& selectedName) {
  comboItems_.clear();
  voicePaths_.clear();
  menu_.clear();
  comboIndex_ = -1;
  comboText_.clear();
  for (const std::string& record : voiceBanks) {
    // A record without a TAB has no folder and is skipped in all three lists, so index i means the
    // same voice bank in comboItems_, voicePaths_ and menu_.
    if (record.empty() || record.find('\t') == std::string::npos) continue;
    const std::string name = RecordField(record, 0);
    comboItems_.push_back(name);
    voicePaths_.push_back(RecordField(record, 1));
    menu_.push_back({name, name == selectedName});
  }
}

void Form3Model::SelectVoiceFolder(const std::string& folder, const std::string& name) {
  for (size_t i = 0; i < voicePaths_.size(); ++i) {
    if (voicePaths_[i] == folder) {
      SelectEntry(static_cast<int32_t>(i));
      OtoFolder = folder;
      OtoFolderChanged();
      return;
    }
  }
  // A folder the list does not know is added at its end, shown under the given name or, without
  // one, under the folder itself. menu_ gets no entry for it, so selecting it leaves the menu
  // without a tick.
  comboItems_.push_back(name.empty() ? folder : name);
  voicePaths_.push_back(folder);
  OtoFolder = folder;
  OtoFolderChanged();
  SelectEntry(static_cast<int32_t>(comboItems_.size()) - 1);
}

void Form3Model::SelectEntry(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(comboItems_.size())) return;
  comboIndex_ = index;
  comboText_ = comboItems_[index];
  OtoFolder = voicePaths_[index];
  OtoFolderChanged();
  CheckMenu();
}

std::string Form3Model::ComboText() const { return comboText_; }

void Form3Model::SetComboText(const std::string& text) {
  comboText_ = text;
  // Typed text only looks for an entry of the same name; OtoFolder stays as it is. With equal
  // names the first one wins, and -1 stands for text outside the list, which unticks the whole
  // menu.
  comboIndex_ = -1;
  for (size_t i = 0; i < comboItems_.size(); ++i) {
    if (comboItems_[i] == text) {
      comboIndex_ = static_cast<int32_t>(i);
      break;
    }
  }
  CheckMenu();
}

void Form3Model::CheckMenu() {
  for (size_t i = 0; i < menu_.size(); ++i) menu_[i].Checked = static_cast<int32_t>(i) == comboIndex_;
}

void Form3Model::OtoFolderChanged() {
  if (OtoFolder.empty()) return;
  otoFolderRed_ = !DirectoryExists(OtoFolder);
}

void Form3Model::ResetTools(const std::string& tool1Path, const std::string& tool2Path) {
  Tool1Path = tool1Path;
  Tool2Path = tool2Path;
}

void Form3Model::UpdateDeleteCacheButton() {
  deleteCacheEnabled_ = false;
  std::error_code ec;
  // Errors go to ec instead of being thrown, so a folder that cannot be opened ends the loop at
  // once and leaves the button off.
  for (std::filesystem::directory_iterator it(FsPath(cacheFolder_), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (EndsWithNoCase(name, ".wav") && it->is_regular_file(ec)) {
      deleteCacheEnabled_ = true;
      return;
    }
  }
}

int32_t Form3Model::ClearProjectCache() {
  // Only files of the render cache's name shape go; whatever else a user
  // keeps in the folder stays.
  std::vector<std::filesystem::path> victims;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(FsPath(cacheFolder_), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec) && IsRenderCacheName(it->path().filename().string()))
      victims.push_back(it->path());
  }
  // Files are removed after the walk, because changing a folder while iterating over it leaves
  // open which entries the iterator still returns.
  for (const std::filesystem::path& file : victims) std::filesystem::remove(file, ec);
  return static_cast<int32_t>(victims.size());
}

bool Form3Model::DeleteCacheClicked() {
  const bool deleted = ClearProjectCache() > 0;
  deleteCacheEnabled_ = false;
  return deleted;
}

std::string Form3Model::WithWavExtension(const std::string& name) {
  return EndsWithNoCase(name, ".wav") ? name : name + ".wav";
}

void Form3Model::Accept(Form3Texts& io) {
  io.ProjectName = ProjectName;
  io.OutFileName = WithWavExtension(OutputWavName);
  const std::string combo = ComboText();
  const size_t slash = combo.rfind('\\');
  io.OtoName = slash == std::string::npos ? combo : combo.substr(slash + 1);
  const std::string flags = CleanFlagText(Flags);
  // io still holds the earlier values here, so this test has to run before the assignments below.
  // A change of voice folder, flags or Tool2Path clears the cached renders; a change of Tool1Path
  // alone keeps them.
  if (OtoFolder != io.OtoFolder || flags != io.Flags || Tool2Path != io.Tool2Path) ClearProjectCache();
  io.OtoFolder = OtoFolder;
  io.Tool1Path = Tool1Path;
  io.Tool2Path = Tool2Path;
  io.Flags = flags;
}

bool Form3Model::IsExistingExe(const std::string& path) {
  if (path.empty() || !FileExists(path)) return false;
  if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".exe") == 0) return true;
  // A program of this system has no extension: its execute bit tells.
  if (!ExtensionPart(path).empty()) return false;
  struct stat st {};
  return ::stat(NativePath(path).c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

bool Form3Model::IsReadmeUnread(const std::string& folder) {
  // Without either readme file there is nothing to read. With one, it counts as unread until the
  // first line of "$read" equals kReadmeMarker.
  if (!FileExists(folder + "\\readme.txt") && !FileExists(folder + "\\read me.txt")) return false;
  std::string marker;
  if (!ReadCp932File(folder + "\\$read", marker)) return true;
  const std::vector<std::string> lines = SplitTextLines(marker);
  return lines.empty() || lines[0] != kReadmeMarker;
}

}  // namespace nesk
