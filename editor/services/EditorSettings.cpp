/*
 * Keeps one settings object per process, reset in place so references stay valid.
 */
#include "services/EditorSettings.h"

namespace nesk {

EditorSettingsData& EditorSettings() {
  static EditorSettingsData settings;
  return settings;
}

void ResetEditorSettings() { EditorSettings() = EditorSettingsData{}; }

}  // namespace nesk
