/*
 * Runs one plug-in on the selected notes as a single undoable edit. The undo text is collected
 * from the song first, because ExecutePlugin rewrites the song in place; the redo text is read
 * from the result. Selection, note caches and drawing are then brought in line with the new range.
 */
#include "songdata/PluginCommand.h"

#include <algorithm>

#include "services/Messages.h"

namespace nesk {

namespace {

void AddLine(std::string& text, const std::string& line) {
  if (line.empty()) return;
  text += line;
  text += "\r\n";
}

}  // namespace

bool RunPluginCommand(SongEditor& editor, SongEditorHost& host, PluginExecuteWindow& window,
                      const std::string& menuName, const std::string& voiceDir,
                      const std::string& cacheDir, float projectTempo) {
  NoteSequence& song = host.Song();
  song.EqualizeArrays();
  const int32_t count = song.NoteCount();
  const int32_t st = std::clamp(std::min(song.SelStart, song.SelEnd), 0, count);
  const int32_t en = std::clamp(std::max(song.SelStart, song.SelEnd), 0, count);

  // The notes as they are now: the range, then its neighbours.
  std::string undo;
  // Must run before ExecutePlugin, since the old notes can no longer be read afterwards.
  if (st <= en && st < count) undo += editor.InsLines(st, en);
  if (st > 0) AddLine(undo, editor.PropLine(st - 1));
  if (en < count - 1) AddLine(undo, editor.PropLine(en + 1));

  const float tempo = GetTempo(song, projectTempo, st);
  // Passed by reference and moved as notes come and go: for the range 3 to 5, one INSERT section
  // makes it 6, while three DELETE sections make it 2, below st.
  int32_t en2 = en;
  if (ExecutePlugin(window, menuName, voiceDir, cacheDir, st, en2, tempo, song).empty()) return false;
  const int32_t newCount = song.NoteCount();

  std::string redo;
  if (st <= en) AddLine(redo, DelLine(st, en));
  if (en2 >= st) redo += editor.InsLines(st, en2);
  if (st > 0) AddLine(redo, editor.PropLine(st - 1));
  AddLine(redo, editor.PropLine(en2 + 1));

  editor.SetModified(true);
  undo = DelLine(st, en2) + "\r\n" + undo;
  editor.PushUndoStep(undo, redo, GetMessageText("プラグインの実行"));

  if (en2 >= st) {
    song.SelStart = st;
    song.SelEnd = en2;
  } else {
    song.SelStart = song.SelEnd = newCount;
  }
  // The neighbours lose their caches too, because PREV and NEXT sections can rewrite them.
  const int32_t first = std::max(st - 1, 0);
  const int32_t last = std::min(en2 + 1, newCount - 1);
  for (int32_t i = first; i <= last; ++i) host.DeleteNoteCache(i);
  host.DrawRollGrid();
  host.RedrawNotes();
  return true;
}

}  // namespace nesk
