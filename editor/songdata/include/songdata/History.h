// The undo history's state: one UndoStep per recorded change (undo text, redo
// text, caption), the position in it, the saved position and the modified
// mark. The operations live in SongEditor.
//
// An undo or redo text is lines joined by CR LF; each line's fields are
// joined by TAB and its first field names the operation:
//   PROP  index length lyric note <six NoteData fields>   overwrite note index
//   INS   index length lyric note <six NoteData fields>   insert that note
//   DEL   first last                                      delete notes first..last
//   KEY   delta first last                                transpose first..last
//   LYRIC text                                            set the lyric entry line
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

// Steps held at most; the oldest drops out beyond.
constexpr int32_t kMaxUndoSteps = 1024;
// The recovery file's name in the per-instance temporary folder.
inline constexpr const char* kAutosaveFileName = "temp$$$.nks";

struct UndoHistory {
  std::vector<std::string> UndoTexts;
  std::vector<std::string> RedoTexts;
  std::vector<std::string> UndoCaptions;
  int32_t UndoCount = 0;       // steps now applied; steps UndoCount.. can be redone
  int32_t SavedUndoCount = 0;  // UndoCount at the last save; -1 when unreachable
  bool ProjectModified = false;
  bool PrevModified = false;
  // A pending property change.
  int32_t PropChangeFirst = 0;
  int32_t PropChangeLast = -1;
  std::string PropChangeCaption;
  std::string PropChangeUndo;
};

// The history's line makers (each line without its CR LF). PROP and INS
// lines are made from the song by SongEditor's PropLine and InsLine.
std::string DelLine(int32_t first, int32_t last);
std::string KeyLine(int32_t delta, int32_t first, int32_t last);
std::string LyricLine(std::string_view entryLine);

}  // namespace nesk
