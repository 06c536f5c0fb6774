/*
 * Joins the roll's view, layout and feedback controls to the free drawing functions. Window sizes
 * are copied into View first, since the drawing passes work from it. A grid pass hides the key
 * label until ShowKeyLabel builds it anew, and a note pass hands its play line position on to
 * Line3. The toolbar table pairs buttons with commands and captions.
 */
#include "pianoroll/PianoRoll.h"

#include "pianoroll/RollMenuNames.h"

namespace nesk {

void PianoRoll::ApplyWindowLayout(const RollWindowLayout& l) {
  View.RollWidth = l.Picture2.width;
  View.RollHeight = l.Picture2.height;
  View.KeyboardWidth = l.Picture3.width;
  View.KeyboardHeight = l.Picture3.height;
  View.RulerWidth = l.Picture4.width;
  View.RulerHeight = l.Picture4.height;
  Feedback.Line3.y1 = 0;
  Feedback.Line3.y2 = l.line3Y2;
}

GridFrame PianoRoll::DrawRollGrid(const EditorSettingsData& colours) {
  lblTone.visible = false;
  return nesk::DrawRollGrid(View, colours);
}

NotesFrame PianoRoll::RedrawNotes(const RollSong& song, const EditorSettingsData& colours,
                                  const canvas::TextMeasure& rulerMeasure) {
  NotesFrame f = nesk::RedrawNotes(View, Layout, song, colours, rulerMeasure);
  // Without a play line in the frame, Line3 keeps the visibility and position it had; nothing here
  // hides it.
  if (f.playLineShown) {
    Feedback.Line3.visible = true;
    Feedback.Line3.x1 = Feedback.Line3.x2 = f.playLineX;
  }
  return f;
}

void PianoRoll::ShowKeyLabel(const canvas::TextMeasure& keyboardMeasure) {
  lblTone = nesk::ShowKeyLabel(View, keyboardMeasure);
}

const std::vector<ToolbarItem>& ToolbarItems() {
  // Built on the first call and shared afterwards, so the returned reference stays valid while the
  // program runs.
  static const std::vector<ToolbarItem> items = {
      {kZoomInButton, kZoomInCommand, "拡大", true},
      {kZoomOutButton, kZoomOutCommand, "縮小", true},
      {kGotoTopButton, kGotoTopCommand, "先頭へ移動", true},
      {kGotoEndButton, kGotoEndCommand, "最後へ移動", true},
      {kFirstNoteButton, kFirstNoteCommand, "先頭の音符へ移動", true},
      {kLastNoteButton, kLastNoteCommand, "最後の音符へ移動", true},
      {kTallerRowsButton, kTallerRowsCommand, "+", true},
      {kShorterRowsButton, kShorterRowsCommand, "-", true},
      {kInsertRestButton, kInsertRestCommand, "Rを挿入", true},
      {kLyricInsertButton, kLyricInsertButton, "歌詞で挿入", true},
      {kLyricReplaceButton, kLyricReplaceButton, "歌詞を置換", true},
      {kResetEnvelopeButton, kResetEnvelopeCommand, "選択範囲のエンベロープをリセットします", false},
      {kPlaySelectionButton, kPlaySelectionButton, "選択部分を再生", true},
      {kPauseAuditionButton, kPauseCommand, "一時停止", true},
      {kStopAuditionButton, kStopCommand, "停止", true},
      {kVoiceLabel, kProjectSettingsCommand, "", false},
  };
  return items;
}

}  // namespace nesk
