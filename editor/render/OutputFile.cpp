/*
 * Asks for an output path in a save dialog and reduces every outcome it handles to true or false,
 * showing failures itself.
 */
#include "render/OutputFile.h"

#include <exception>

#include "services/Messages.h"

namespace nesk {

// output fills in the dialog's name and changes only on Ok.
bool AskOutputFile(SaveDialogHost& dialogs, BatchHost& host, std::string& output) {
  std::string error;
  try {
    SaveFileDialog dialog;
    dialog.Title = GetMessageText("出力ファイル名");
    dialog.Filter = GetMessageText("wavファイル|*.wav|すべてのファイル|*.*");
    dialog.FilterIndex = 1;
    dialog.Flags = kSaveDialogFlags;
    dialog.FileName = output;
    switch (dialogs.ShowSaveDialog(dialog, error)) {
      case DialogOutcome::Ok:
        output = dialog.FileName;
        return true;
      case DialogOutcome::Cancelled:
        return false;
      case DialogOutcome::Failed:
        break;
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Reached after Failed or a caught exception; cancelling has already returned, so it shows no
  // message.
  host.ShowMessage(error, MessageIcon::Critical, GetMessageText("予期せぬエラー"));
  return false;
}

}  // namespace nesk
