// Finding plug-ins and running one of them.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "platform/text_codec.h"
#include "services/Instance.h"
#include "services/PluginRun.h"
#include "songdata/InstallStaging.h"
#include "songdata/NoteData.h"
#include "songdata/Plugins.h"
#include "platform/text_util.h"

namespace nesk {

// One line per plug-in, with tabs between the menu name, program, type, shell and folder. A
// plug-in whose text names no program has the menu name alone. ScanPlugins rebuilds the list and
// RunPlugin searches it.
std::vector<std::string> PluginList;

namespace {

// The sub-folders of folder, by name; none when it cannot be listed.
std::vector<std::string> SubFolders(const std::string& folder) {
  std::vector<std::string> names;
  // With error codes instead of exceptions, an unreadable folder gives an empty or shortened list
  // and a scan goes on.
  std::error_code ec;
  std::filesystem::directory_iterator it(FsPath(folder), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code tc;
    if (it->is_directory(tc)) names.push_back(it->path().filename().string());
  }
  // Directory order is unspecified; sorting keeps the numbers that ScanPlugins adds to equal names
  // the same from scan to scan.
  std::sort(names.begin(), names.end());
  return names;
}

// The program path without the double quotes a blank puts around it.
std::string Unquoted(const std::string& path) {
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') return path.substr(1, path.size() - 2);
  return path;
}

// Whether the program lies inside the plug-in folder: the folder, a
// separator, then a relative path that does not climb out of it, with no
// quote or control character that could change how the program is started.
bool ProgramInsideFolder(const std::string& program, const std::string& folder) {
  if (folder.empty() || program.size() <= folder.size() + 1) return false;
  if (program.compare(0, folder.size(), folder) != 0) return false;
  // The character after the folder must be a separator, or a sibling sharing the same beginning
  // would pass: with folder C:\p\a, the program C:\p\ab\x.exe has "b" here and is refused.
  const char sep = program[folder.size()];
  if (sep != '\\' && sep != '/') return false;
  const std::string rest = program.substr(folder.size() + 1);
  for (unsigned char c : rest) {
    if (c < 0x20 || c == 0x7f || c == '"') return false;
  }
  return IsContainedRelativePath(rest);
}

}  // namespace

std::string GetPluginFolder() { return ProgramFolder() + "\\plugins"; }

// Returns the menu name and puts the remaining fields in record, which starts with a tab so that
// ScanPlugins can append it straight to the name. An empty return means there is nothing to list.
std::string ReadPluginTxt(const std::string& folder, std::string& record) {
  record.clear();
  std::string text;
  if (!ReadCp932File(NativePath(folder + "\\plugin.txt"), text)) return {};
  std::string name, execute, type, shell;
  for (const std::string& line : SplitTextLines(text)) {
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = AsciiLower(line.substr(0, eq));
    std::string value = line.substr(eq + 1);
    // The value ends at a second "=", so "name=a=b" gives "a". Keys match in either case, and a
    // repeated key overwrites the earlier value.
    value = value.substr(0, value.find('='));
    if (key == "name") name = value;
    else if (key == "execute") execute = value;
    else if (key == "type") type = value;
    else if (key == "shell") shell = value;
  }
  // Without a program the record stays empty, which RunPlugin recognises by the line having fewer
  // than five fields.
  if (!execute.empty()) {
    std::string program = folder + "\\" + execute;
    if (program.find(' ') != std::string::npos) program = "\"" + program + "\"";
    record = "\t" + program + "\t" + type + "\t" + shell + "\t" + folder;
  }
  return name.empty() ? execute : name;
}

int32_t ScanPlugins() {
  const std::string root = GetPluginFolder();
  RecoverInterruptedInstalls(root);
  std::vector<std::string> names;
  std::string list;
  for (const std::string& sub : SubFolders(NativePath(root))) {
    std::string record;
    const std::string name = ReadPluginTxt(root + "\\" + sub, record);
    if (name.empty()) continue;
    std::string unique = name;
    // RunPlugin finds a plug-in by menu name and stops at the first match, so names must differ:
    // three plug-ins called Tool become Tool, Tool(2) and Tool(3).
    for (int n = 2; std::find(names.begin(), names.end(), unique) != names.end(); ++n) {
      unique = name + "(" + std::to_string(n) + ")";
    }
    names.push_back(unique);
    list += unique + record + "\r\n";
  }
  PluginList.clear();
  if (!list.empty()) PluginList = SplitText(list, "\r\n");
  // Gives -1 when no plug-in was found, as the list is then left empty.
  return static_cast<int32_t>(PluginList.size()) - 1;
}

std::string RunPlugin(const std::string& menuName, const std::string& exchangeText,
                      WaitEvents& events) {
  for (const std::string& line : PluginList) {
    std::vector<std::string> f = SplitText(line, "\t");
    if (f[0] != menuName) continue;
    if (f.size() < 5) return {};  // a plug-in without a program
    std::string program = f[1];
    std::string folder = f[4];
    // The check needs the bare path, but the start calls below get the program with its quotes, so
    // a blank in the path does not split it.
    if (!ProgramInsideFolder(Unquoted(program), folder)) {
      throw PluginError("the plug-in's program does not lie inside its folder: " + program);
    }
    // The comparison is exact: "Use" or an absent value takes the CreateProcess branch.
    if (f[3] == "use") return ShellExecuteAndExchange(program, exchangeText, folder, TempDir(), events);
    return CreateProcessAndExchange(program, exchangeText, folder, TempDir(), events);
  }
  return {};
}

}  // namespace nesk
