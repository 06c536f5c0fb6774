// The plug-in menu: one item per installed plug-in, the run on the
// selection as one history step, the reload and the plug-in folder.
#include "mainwindow/CommandTable.h"
#include "mainwindow/Commands.h"
#include "mainwindow/Form1Names.h"
#include "mainwindow/MainWindowModel.h"
#include "mainwindow/ShellPaths.h"
#include "songdata/NoteData.h"
#include "songdata/PluginCommand.h"
#include "songdata/Plugins.h"

namespace nesk {

// Rebuilds the items from a new scan. A line needs its menu name and at
// least the program, type and shell fields; others are left out.
void MainWindowModel::InitPlugins() {
  std::vector<std::string> captions;
  if (ScanPlugins() > 0) {
    for (const std::string& line : PluginList) {
      const std::vector<std::string> fields = SplitText(line, "\t");
      if (fields.size() < 4 || fields[0].empty()) continue;
      captions.push_back(fields[0]);
    }
  }
  pluginNames_ = captions;
  view_.SetMenuList(kPluginItems, captions);
}

// Item 0 is the "(なし)" placeholder. However the run ends, the window is
// enabled again and takes the focus back.
void MainWindowModel::RunPluginItem(int32_t index) {
  if (index < 1 || static_cast<size_t>(index) > pluginNames_.size()) return;
  const std::string name = pluginNames_[static_cast<size_t>(index) - 1];
  auto restore = [this] {
    view_.EnableWindow(true);
    view_.SetFocus("");
  };
  try {
    RunPluginCommand(editor_, *this, PluginWindow(), name, project_.VoiceDir, project_.CacheDir, project_.Tempo);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  RedrawNotes();
}

void RegisterPluginCommands(MainWindowModel& m, CommandTable& t) {
  t.AddIndexed(kPluginItems, [&m](int32_t index) { m.RunPluginItem(index); });
  t.Add(kReloadPluginsCommand, [&m] { m.InitPlugins(); });
  t.Add(kPluginFolderCommand, [&m] { OpenOrSayMissing(m.Ui(), GetPluginFolder(), true); });
}

}  // namespace nesk
