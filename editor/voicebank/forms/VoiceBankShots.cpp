/*
 * Opens the voicebank dialogs one after the other and passes each to the caller's save function.
 * ShowDialog blocks in its own event loop, so a timer set beforehand does the saving from inside
 * that loop and then rejects the dialog, without which the function would not go on.
 */
#include "voicebank/forms/VoiceBankShots.h"

#include <QCheckBox>
#include <QTimer>
#include <QTreeWidget>

#include "songdata/OtoEntries.h"
#include "voicebank/forms/frmOtoEdit.h"
#include "voicebank/forms/frmPrefixmap.h"
#include "voicebank/forms/frmVoiceProperty.h"
#include "voicebank/forms/frmVoicesetManager.h"

namespace nesk {

void SaveVoiceBankShots(QWidget* owner, const std::string& voiceFolder,
                        const std::function<void(QWidget*, const QString&)>& save) {
  LoadOtoIni(voiceFolder);
  {
    frmVoicesetManager manager(owner);
    // The entry editor on the selected row, with the waveform and then the
    // spectrogram (its cache is left out, so nothing is written in the bank).
    manager.openEditor = [&save](frmVoicesetManager& m) {
      frmOtoEdit editor(m);
      QTimer::singleShot(0, &editor, [&] {
        editor.chkNoCache->setChecked(true);
        save(&editor, editor.objectName());
        editor.SetSpectrumOn(true);
        save(&editor, editor.objectName() + "-spectrogram");
        editor.reject();
      });
      return editor.ShowDialog(m.Model().otoFolder, m.Model().CacheDir);
    };
    QTimer::singleShot(0, &manager, [&] {
      // The manager is saved before its edit command opens the entry editor, which blocks here
      // until its own timer rejects it.
      save(&manager, manager.objectName());
      manager.cmdEditGUI_Click();
      manager.reject();
    });
    manager.ShowDialog(voiceFolder, "か", "か", "", "", false, owner);
  }
  {
    frmPrefixmap prefix(owner);
    QTimer::singleShot(0, &prefix, [&] {
      save(&prefix, prefix.objectName());
      prefix.reject();
    });
    prefix.ShowDialog(voiceFolder, owner);
  }
  {
    frmVoiceProperty property(owner);
    // This dialog gets 400 ms in the event loop before it is saved, while the others use a timer
    // of 0.
    QTimer::singleShot(400, &property, [&] {
      save(&property, property.objectName());
      property.reject();
    });
    std::string folder = voiceFolder, name;
    property.ShowDialog(folder, name, true, owner);
  }
}

}  // namespace nesk
