#include "songdata/ProjectFile.h"
#include "songdata/SongEditor.h"

namespace nesk {

std::string SongEditor::AutosavePath() const {
  std::string dir = host_.TempDir();
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir + kAutosaveFileName;
}

void SongEditor::AutosaveProject() {
  // Without a per-instance folder there is nowhere to keep a recovery file.
  if (host_.TempDir().empty()) return;
  try {
    WriteProjectFile(AutosavePath(), host_.RecoveryProject(), host_.Song());
  } catch (...) {
    // A recovery file that cannot be written is simply missing.
  }
}

}  // namespace nesk
