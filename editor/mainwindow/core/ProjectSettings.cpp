// The Project menu's properties command (the project settings dialog) and
// the click on the voice picture.
#include "mainwindow/CommandTable.h"
#include "mainwindow/Commands.h"
#include "mainwindow/Form1Names.h"
#include "mainwindow/MainWindowModel.h"
#include "mainwindow/ProjectPaths.h"
#include "pianoroll/RollMenuNames.h"
#include "platform/paths.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"

namespace nesk {

namespace {

void ShowProjectSettings(MainWindowModel& m) {
  ProjectState& p = m.Project();
  // The output file is shown relative to a saved project's folder when it
  // lies there.
  const std::string folder = FolderWithSeparator(p.ProjectPath);
  ProjectSettingsArgs args;
  args.ProjectName = p.ProjectName;
  args.OutFileName = !folder.empty() && p.OutFile.rfind(folder, 0) == 0 ? p.OutFile.substr(folder.size()) : p.OutFile;
  args.OtoFolder = p.VoiceDir;
  args.Tool1Path = p.Tool1;
  args.Tool2Path = p.Tool2;
  args.CacheDir = p.CacheDir;
  args.Flags = p.Flags;
  if (m.Ui().ShowProjectSettings(args) == 0) return;

  p.ProjectName = args.ProjectName;
  p.OutFile = IsFullStoredPath(args.OutFileName) ? args.OutFileName : folder + args.OutFileName;
  p.VoiceDir = args.OtoFolder;
  p.Tool1 = args.Tool1Path;
  p.Tool2 = args.Tool2Path;
  p.Flags = args.Flags;
  if (!p.VoiceDir.empty()) {
    LoadOtoIni(p.VoiceDir);
    LoadPrefixMap(p.VoiceDir);
  }
  m.ShowVoiceInfo();
  m.Editor().SetModified(true);
}

}  // namespace

void RegisterProjectSettingsCommands(MainWindowModel& m, CommandTable& t) {
  t.Add(kProjectSettingsCommand, [&m] { ShowProjectSettings(m); });
  // The note property dialog on the selection, starting from its first note.
  t.Add(kRangePropertyCommand, [&m, &t] {
    const NoteSequence& song = m.Song();
    if (song.NoteCount() == 0 || song.SelStart < 0 || song.SelStart >= song.NoteCount()) return;
    m.Gestures().State().PopupNote = song.SelStart;
    t.Trigger(kPropertyItem);
  });
  t.Add(kVoicePicture, [&m] {
    if (m.Project().VoiceDir.empty()) return;
    std::string folder = m.Project().VoiceDir;
    std::string name = m.VoiceName;
    m.Ui().ShowVoiceProperty(folder, name, false);
  });
}

}  // namespace nesk
