// Screenshots of the automatic note tools' dialogs (for nesk-shots): each is
// opened with the settings of the program folder, pictured and closed
// without writing anything.
#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace nesk {

void SaveNoteToolShots(QWidget* owner, const std::function<void(QWidget*, const QString&)>& save);

}  // namespace nesk
