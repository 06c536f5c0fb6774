// Screenshots of the note dialogs for the shots program: each dialog opened
// over a small made-up song, pictured and closed.

#include "notedialogs/forms/NoteDialogShots.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <cmath>

#include "canvas/CanvasSurface.h"
#include "notedialogs/forms/DefaultDialogs.h"
#include "notedialogs/forms/NoteDialogs.h"
#include "services/EditorSettings.h"

namespace nesk {

// Builds each note dialog in a block of its own, fills its model or widgets with sample values,
// and hands the window to the save callback under its object name. No dialog is run with exec, so
// nothing waits for a user, and each is destroyed at the end of its block. Where a block needs
// other editor settings, it changes the shared ones and puts them back after the picture.
void SaveNoteDialogShots(QWidget* owner, const std::function<void(QWidget*, const QString&)>& save) {
  NoteSequence song;
  song.Words = {"さ", "く", "ら"};
  song.Notes = {36, 38, 40};
  song.Lengs = {960, 960, 1920};
  song.Datas = {"30:10:\t80\t\t\tB40Ng5\tstp=20", "\t90\t\t\tB40N\t", "\t80\t\t\tg-5\tVBR=65 180 35 20 20 0 0 100"};
  {
    bool was = EditorSettings().PropExpandDetail;
    EditorSettings().PropExpandDetail = true;
    frmNoteProperty dlg(owner);
    dlg.model.OpenProperty(0, 0, song);
    dlg.Refresh();
    save(&dlg, dlg.objectName());
    // The same window again with notes 0 to 2, the whole song, so the name gets a suffix to keep
    // the two pictures apart.
    dlg.model.OpenProperty(0, 2, song);
    dlg.Refresh();
    save(&dlg, dlg.objectName() + "-range");
    EditorSettings().PropExpandDetail = was;
  }
  {
    Form2 form(owner);
    // Shown before Open, which reads the canvas size.
    form.show();
    PitchEditorInput in;
    in.Pitches = "0Q120 -50 -80 -90 -85 -60 -30 -10 0 10 20 25 20 10 0 -10 -20 -25 -20 -10";
    in.otoFileName = "C:\\voice\\sa.wav";
    in.pOffset = 40;
    in.pFixed = 80;
    in.pLength = 500;
    in.Offset2 = 60;
    in.ovr = 20;
    form.Open(in);
    // A made-up waveform so the picture shows where it goes.
    form.model.WaveData.resize(44100);
    for (size_t i = 0; i < form.model.WaveData.size(); ++i)
      form.model.WaveData[i] = static_cast<int16_t>(8000 * std::sin(i * 0.05) * std::exp(-double(i) / 30000));
    form.model.SelFirst = 3;
    form.model.SelLast = 8;
    // The samples and the selection were written straight into the model, so the canvas has to be
    // redrawn.
    form.Refresh();
    save(&form, form.objectName());
  }
  {
    frmNotePropEx form(owner);
    form.show();
    form.model.Open(120, 1920, "0 5 35 0 100 100 0 % 10 20 80", "", "", 60, 20, 30, 10);
    form.model.Resize(form.surface->TwipWidth(), form.surface->TwipHeight());
    form.Refresh();
    save(&form, form.objectName());
  }
  {
    frmMode2 form(owner);
    form.model.Open(2, 2, song);
    form.Refresh();
    save(&form, form.objectName());
  }
  {
    frmEditBox box(owner);
    box.Text1->setPlainText("env=0,5,35,0,100,100,0\nlabel=Aメロ");
    save(&box, box.objectName());
  }
  {
    frmDefaultProperty dlg(owner);
    std::string was = EditorSettings().DefaultFlags;
    // Set before Load, so that the model is loaded with the sample flags in place.
    EditorSettings().DefaultFlags = "B40Ng-20H30";
    dlg.model.Load();
    dlg.Refresh();
    save(&dlg, dlg.objectName());
    EditorSettings().DefaultFlags = was;
  }
  {
    frmFromList list(owner);
    for (const char* a : {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "sub\\b"}) list.List1->addItem(QString::fromUtf8(a));
    save(&list, list.objectName());
  }
}

}  // namespace nesk
