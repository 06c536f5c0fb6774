// Screenshots of the automatic note tools' dialogs for the shots program.

#include "notetools/NoteToolShots.h"

#include "notetools/NoteToolDialogs.h"

namespace nesk {

void SaveNoteToolShots(QWidget* owner, const std::function<void(QWidget*, const QString&)>& save) {
  for (NoteTool tool : {NoteTool::Vibrato, NoteTool::Combine, NoteTool::Pitch}) {
    frmToolSettings form(tool, owner);
    form.LoadSettings();
    if (tool == NoteTool::Combine) form.ShowFullHeight(true);  // with the envelope shapes
    save(&form, form.objectName());
    form.hide();
  }
  {
    frmOmakase form(owner);
    form.LoadSettings();
    save(&form, form.objectName());
    form.hide();
  }
  {
    frmRarivazIzariz form(owner);
    form.LoadSettings();
    save(&form, form.objectName());
    form.hide();
  }
  {
    frmDuzaviDovirurerivo form(owner);
    form.LoadSettings();
    save(&form, form.objectName());
    form.hide();
  }
}

}  // namespace nesk
