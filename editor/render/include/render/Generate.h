// The main window's command that renders the whole song into the project's
// output WAV file (menu item mnGenerate): it checks that the project can be
// rendered, asks for the output file, renders by the route the settings
// choose (the render batch, or the direct render with NonBatchMode or
// UseDLL) and tells the user whether the file was made.
#pragma once
#include "render/BatchFile.h"
#include "render/OutputFile.h"
#include "services/MainWindowServices.h"
#include "songdata/NoteSequence.h"

namespace nesk {

// What the command needs of the main window: the render and batch hosts,
// the Save dialog, and the project and song it holds.
class GenerateHost : public BatchHost, public SaveDialogHost {
 public:
  virtual ProjectState& Project() = 0;
  virtual NoteSequence& Song() = 0;
};

// The Click handler of mnGenerate. Every message passes through
// GetMessageText. A run-time error of the command is shown in the
// unexpected-error box; with the setting DebugMode on it is passed on.
void mnGenerateClick(GenerateHost& host);

}  // namespace nesk
