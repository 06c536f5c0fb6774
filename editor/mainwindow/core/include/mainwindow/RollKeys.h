// The roll's keyboard shortcuts, its double click and the in-place lyric
// box (Text1) that a double click opens over a note; the alias popup
// (mnTest3) and the commands of the roll's popup menus mnTest and mnTest2.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nesk {

class CommandTable;
class MainWindowModel;

// Key codes of the roll's shortcuts (letters are their capital's code).
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyLeft = 37;
inline constexpr int kKeyRight = 39;

// The lyric box inside the roll (twips of Picture2). While it is shown it
// edits the lyric of note SelStart; text follows what the user types.
struct LyricBoxState {
  bool visible = false;
  double left = 0;
  double top = 0;
  double width = 1035;
  double height = 255;
  std::string text = "あ";
  // Enter's refusal message is up: the focus it takes away is not a commit.
  bool refusing = false;
  // The text Enter last refused (empty: none since the box was shown). Left
  // as it is, the box closes at the loss of the focus without a second
  // message and the note keeps its lyric.
  std::string refusedText;
};

// The lyric box, the alias popup's entries (mnW0 items 1 up; item 0 is
// the menu's fixed placeholder) and the roll's keys held down.
struct RollEntryState {
  LyricBoxState lyricBox;
  std::vector<std::string> aliases;
  // Key code -> the modifiers held when it went down on the roll.
  std::map<int, int> keysDown;
};

// A key pressed on the roll; shift holds 1 Shift, 2 Ctrl, 4 Alt. Its
// release acts with these modifiers, whichever key comes up first.
void RollKeyDown(MainWindowModel& m, int keyCode, int shift);
// A key released on the roll: it runs the command of the modifiers held at
// its press (Ctrl let go first does not turn Ctrl+V into V); a key whose
// press the roll did not see goes by the modifiers held now.
void RollKeyUp(MainWindowModel& m, int keyCode, int shift);
// The roll lost the focus: a drag under way is abandoned, and the keys seen
// going down are forgotten, since their releases go elsewhere; a key that
// comes up on the roll later goes by the modifiers held then.
void RollFocusLost(MainWindowModel& m);
// A double click on the roll: opens the lyric box over the pressed note, or
// the note property dialog when the press fell in the parameter band below
// a note while the curve view and the parameters are shown.
void RollDoubleClick(MainWindowModel& m);
// Shows the lyric box over a note with its lyric selected; the note becomes
// SelStart.
void ShowLyricBox(MainWindowModel& m, int32_t index);

// The user typed in the lyric box.
void LyricBoxEdited(MainWindowModel& m, const std::string& text);
// Enter: the lyric is committed (one step "歌詞の変更" when it changed) and
// the selection moves to the next sung note.
void LyricBoxEnter(MainWindowModel& m);
// Escape: the box closes with no change.
void LyricBoxEscape(MainWindowModel& m);
// The box lost the focus (or the roll was pressed) while shown: the lyric is
// committed as one step "歌詞の変更" and the roll redrawn, unless it is the
// text Enter refused. Nothing when the box is already hidden.
void LyricBoxFocusLost(MainWindowModel& m);

// The popup of the voice bank's aliases sharing the first mora of the
// note's lyric; nothing opens when there are none.
void ShowAliasMenu(MainWindowModel& m, int32_t index);

// mnW0(i), the popup menus' own entries (mnToneGen, mnTonePlay,
// mnCleanCache, mnToneCut, mnToneCpy, mnTonePaste, mnToneDel, mnToneIns,
// mnNotePaste).
void RegisterRollPopupCommands(MainWindowModel& m, CommandTable& t);

}  // namespace nesk
