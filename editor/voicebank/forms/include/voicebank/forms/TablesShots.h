// Screenshots of the frequency-table dialogs for the shots program: each
// dialog is set up on a small sample table in a scratch folder and handed to
// save with its file name.
#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace nesk {

void SaveFrequencyTableShots(QWidget* owner, const std::function<void(QWidget*, const QString&)>& save);

}  // namespace nesk
