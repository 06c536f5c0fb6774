/*
 * Builds the process-wide list of voice banks from the subfolders of the voice root and then from
 * the OtoList setting. ScanVoiceBanks empties the shared list and refills it through AddVoiceBank,
 * which reads each bank's profile, settles a unique name and stores one tab-separated record plus
 * a name-to-path pair. The two accessors return references to that shared state, so a rescan
 * changes what their holders see.
 */
#include "songdata/BankScan.h"

#include "songdata/VoiceBankText.h"
#include "platform/paths.h"
#include "platform/text_util.h"
#include "services/EditorSettings.h"
#include "services/StringMap.h"
#include "songdata/CharacterFile.h"
#include "songdata/InstallStaging.h"

namespace nesk {
namespace {

struct BankList {
  std::vector<std::string> records;
  clsMap paths;
};

BankList& Banks() {
  static BankList banks;
  return banks;
}

// A folder is a voice bank when it holds oto.ini, character.txt or a wave file.
bool LooksLikeBank(const std::string& folder) {
  if (FileExists(folder + "\\oto.ini") || FileExists(folder + "\\character.txt")) return true;
  for (const std::string& f : voicebank::ListFiles(folder)) {
    if (EndsWithNoCase(f, ".wav")) return true;
  }
  return false;
}

}  // namespace

std::string VoiceRootFolder() {
  const std::string& root = EditorSettings().VoiceRoot;
  if (!root.empty()) return root + "\\";
  return ProgramFolder() + "\\voice\\";
}

int32_t ScanVoiceBanks() {
  const std::string root = VoiceRootFolder();
  // Runs before the folders are listed, so that the scan sees the root as the recovery left it.
  RecoverInterruptedInstalls(root);
  Banks().records.clear();
  Banks().paths.Clear();
  for (const std::string& sub : voicebank::ListFolders(root)) {
    if (LooksLikeBank(root + sub)) AddVoiceBank(root, sub, "");
  }
  for (const std::string& entry : EditorSettings().OtoList) {
    if (entry.empty()) continue;
    const size_t tab = entry.find('\t');
    const std::string name = entry.substr(0, tab);
    const std::string path = tab == std::string::npos ? std::string() : entry.substr(tab + 1);
    // The path is cut after its last backslash: "D:\v\abc" gives the parent "D:\v\" and the folder
    // name "abc".
    const size_t cut = path.rfind('\\');
    const size_t split = cut == std::string::npos ? 0 : cut + 1;
    AddVoiceBank(path.substr(0, split), path.substr(split), name);
  }
  return static_cast<int32_t>(Banks().records.size());
}

void AddVoiceBank(std::string_view parent, std::string_view folderName, std::string_view defaultName) {
  std::string path = std::string(parent) + std::string(folderName);
  CharacterProfile profile;
  // This may change path to the folder an alias leads to, so the record and the map hold the final
  // folder, not the one passed in.
  ReadCharacterTxt(path, profile);
  std::string name = profile.name;
  if (name.empty()) name = defaultName;
  if (name.empty()) name = folderName;
  clsMap& paths = Banks().paths;
  std::string unique = name;
  // Names are map keys and must not repeat: a second "A" becomes "A(2)" and a third "A(3)".
  for (int n = 2; paths.ContainsKey(unique); ++n) unique = name + "(" + std::to_string(n) + ")";
  Banks().records.push_back(unique + "\t" + path + "\t" + profile.image + "\t" + profile.sample + "\t" +
                            profile.author + "\t" + profile.web);
  paths.add(unique, path);
}

const std::vector<std::string>& VoiceBankList() { return Banks().records; }
const clsMap& VoiceBankPaths() { return Banks().paths; }

}  // namespace nesk
