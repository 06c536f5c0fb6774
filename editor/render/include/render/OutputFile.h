// Asking the user for the output WAV file of a render, through the main
// window's Save dialog.
#pragma once
#include <cstdint>
#include <string>

#include "render/BatchFile.h"

namespace nesk {

// The Save dialog's request, in the terms of the main window's common dialog.
struct SaveFileDialog {
  std::string Title;
  // Description and pattern pairs separated by "|".
  std::string Filter;
  int32_t FilterIndex = 1;
  // 2: ask before overwriting an existing file; 2048: the folder must exist.
  int32_t Flags = 0;
  // In: the initial file name. Out (on OK): the chosen file.
  std::string FileName;
};

enum class DialogOutcome { Ok, Cancelled, Failed };

// The dialog as the main window shows it.
class SaveDialogHost {
 public:
  virtual ~SaveDialogHost() = default;
  // Shows the Save dialog modally. Ok: dialog.FileName holds the choice.
  // Cancelled: the user cancelled. Failed: the dialog could not be shown;
  // error describes why.
  virtual DialogOutcome ShowSaveDialog(SaveFileDialog& dialog, std::string& error) = 0;
};

constexpr int32_t kSaveDialogFlags = 2 + 2048;

// Asks for the output file, offering output. True when the user chose a
// file, which is then in output. A cancel shows nothing; any other failure
// (also an exception of the dialog) is shown in the unexpected-error box,
// whatever the setting DebugMode says; both give false and leave output as
// it was.
bool AskOutputFile(SaveDialogHost& dialogs, BatchHost& host, std::string& output);

}  // namespace nesk
