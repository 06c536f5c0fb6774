// Running a plug-in on the selection as one step of the undo history.
#pragma once
#include <string>

#include "songdata/Plugins.h"
#include "songdata/SongEditor.h"
#include "songdata/SongEditorHost.h"

namespace nesk {

// Runs the plug-in named menuName on the selected notes (with nothing
// selected, on the empty range at the song's end) through the window. When
// the plug-in changed its text, the change becomes one history step captioned
// "プラグインの実行" whose undo removes the range as the plug-in left it and
// restores the former notes and both neighbours; the range as it came back is
// selected (nothing when the plug-in deleted every note of it), the cached
// renders of the range and its neighbours are deleted and the roll is redrawn.
// Returns true when a step was recorded; otherwise song, selection and history
// are as they were. projectTempo is the project's tempo, from which the tempo
// in force at the range's first note is taken.
bool RunPluginCommand(SongEditor& editor, SongEditorHost& host, PluginExecuteWindow& window,
                      const std::string& menuName, const std::string& voiceDir,
                      const std::string& cacheDir, float projectTempo);

}  // namespace nesk
