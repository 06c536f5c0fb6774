#include "voicebank/forms/VoiceBankShots.h"

#include <QTimer>
#include <QTreeWidget>

#include "songdata/OtoEntries.h"
#include "voicebank/forms/frmPrefixmap.h"
#include "voicebank/forms/frmVoiceProperty.h"
#include "voicebank/forms/frmVoicesetManager.h"

namespace nesk {

void SaveVoiceBankShots(QWidget* owner, const std::string& voiceFolder,
                        const std::function<void(QWidget*, const QString&)>& save) {
  LoadOtoIni(voiceFolder);
  {
    frmVoicesetManager manager(owner);
    QTimer::singleShot(0, &manager, [&] {
      save(&manager, "frmVoicesetManager");
      manager.reject();
    });
    manager.ShowDialog(voiceFolder, "", "", "", "", false, owner);
  }
  {
    frmPrefixmap prefix(owner);
    QTimer::singleShot(0, &prefix, [&] {
      save(&prefix, "frmPrefixmap");
      prefix.reject();
    });
    prefix.ShowDialog(voiceFolder, owner);
  }
  {
    frmVoiceProperty property(owner);
    QTimer::singleShot(400, &property, [&] {
      save(&property, "frmVoiceProperty");
      property.reject();
    });
    std::string folder = voiceFolder, name;
    property.ShowDialog(folder, name, true, owner);
  }
}

}  // namespace nesk
