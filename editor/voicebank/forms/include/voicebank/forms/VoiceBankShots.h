// Screenshots of the voice-bank editors on a voice folder (for nesk-shots).
#pragma once
#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace nesk {

// save(window, name) writes one picture; each editor is opened on the bank,
// pictured and closed again without writing anything.
void SaveVoiceBankShots(QWidget* owner, const std::string& voiceFolder,
                        const std::function<void(QWidget*, const QString&)>& save);

}  // namespace nesk
