// Screenshots of the note dialogs for the shots program.
#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace nesk {

// Shows each note dialog over owner with sample contents and hands it to save.
void SaveNoteDialogShots(QWidget* owner, const std::function<void(QWidget*, const QString&)>& save);

}  // namespace nesk
