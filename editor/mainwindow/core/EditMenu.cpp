// The Edit menu's commands on the model (copy, cut, delete, insert, paste,
// selection, transposing, joining, quantising, rest removal) and the lyric
// entry line's buttons and double-click.
#include "mainwindow/CommandTable.h"
#include "mainwindow/Commands.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/Form1Names.h"
#include "mainwindow/LyricEntry.h"
#include "mainwindow/MainWindowModel.h"
#include "mainwindow/Navigation.h"
#include "pianoroll/RollMenuNames.h"
#include "platform/text_util.h"
#include "services/EditorSettings.h"

namespace nesk {

namespace {

InputBoxFn InputOf(MainWindowModel& m) {
  return [&m](std::string& value, const std::string& caption) { return m.Ui().InputBox(value, caption); };
}

void SelectAll(MainWindowModel& m) {
  if (m.SendEditKeyToTextBox('A')) return;
  m.Song().SelStart = 0;
  m.Song().SelEnd = m.Song().NoteCount() - 1;
  m.RedrawNotes();
}

// The line readied for the project file before it is poured; the line shows
// the look-alikes it took, also when it is refused.
bool RefuseEntryLine(MainWindowModel& m) {
  std::string line = m.EntryLineText();
  const bool refused = RefuseUnsavableLyric(m.Ui(), line);
  if (line != m.EntryLineText()) m.SetEntryLineText(line);
  return refused;
}

}  // namespace

void EditLyricLineInBox(MainWindowModel& m) {
  // One lyric per line in the dialog; whatever it holds when closed is taken.
  std::string text = ReplaceAll(m.EntryLine(), " ", "\r\n");
  m.Ui().ShowEditBox(text);
  m.SetEntryLineText(ReplaceAll(text, "\r\n", " "));
}

void RegisterEditCommands(MainWindowModel& m, CommandTable& t) {
  t.Add(kCopyCommand, [&m] { m.Editor().CopyCommand(); });
  t.Add(kCutCommand, [&m] { m.Editor().CutCommand(); });
  t.Add(kDeleteCommand, [&m] { m.Editor().DeleteCommand(); });
  t.Add(kInsertRestCommand, [&m] { m.Editor().InsertRestCommand(); });
  t.Add(kInsertFromListCommand, [&m] { m.Editor().InsertFromCommand(); });
  t.Add(kPasteCommand, [&m] {
    if (m.SendEditKeyToTextBox('V')) return;
    // The pasted notes are brought into view when their first one is out of it.
    const PasteScroll scroll{
        [&m](int32_t index) { return IsNoteVisible(m.Roll().View, m.Roll().Layout, index); },
        [&m](int32_t index) { m.ScrollToNote(index, 1); }};
    PasteNotes(m, m.Editor(), scroll);
  });
  t.Add(kSelectAllCommand, [&m] { SelectAll(m); });
  t.Add(kSelectAllItem, [&m] { SelectAll(m); });
  t.Add(kReleaseSelectItem, [&m] {
    m.Song().SelStart = m.Song().SelEnd = m.Song().NoteCount();
    m.RedrawNotes();
  });
  t.Add(kMoveUpCommand, [&m] { m.TransposeRange(1, false); });
  t.Add(kMoveDownCommand, [&m] { m.TransposeRange(-1, false); });
  t.Add(kMoveByNumberCommand, [&m] { MoveNotesByNumber(m, m.Editor(), InputOf(m)); });
  t.Add(kMergeNotesCommand, [&m] { MergeNotes(m, m.Editor()); });
  t.Add(kQuantizeCommand, [&m] { QuantizeNotes(m, m.Editor(), InputOf(m)); });
  t.Add(kRemoveRestsCommand, [&m] { RemoveShortRests(m, m.Editor(), InputOf(m)); });

  // The lyric entry line's buttons pour the line and give the roll the focus.
  t.Add(kLyricInsertButton, [&m] {
    if (RefuseEntryLine(m)) return;
    ApplyLyricLine(m, m.Editor(), true, EditorSettings().NoCheckSetLyrics);
    m.Window().SetFocus(kRollSurface);
  });
  t.Add(kLyricReplaceButton, [&m] {
    if (RefuseEntryLine(m)) return;
    if (m.Song().NoteCount() > 0) ApplyLyricLine(m, m.Editor(), false, EditorSettings().NoCheckSetLyrics);
    m.Window().SetFocus(kRollSurface);
  });
  t.Add(kEntryLineDoubleClick, [&m] { EditLyricLineInBox(m); });
}

}  // namespace nesk
