// What the MIDI input and output handling needs of the main window and the
// piano roll. The main window implements it; tests use a fake.
#pragma once
#include <cstdint>
#include <string>

namespace nesk {

// The main window's MIDI tool-bar toggles.
enum class MidiToggle {
  chkMidiCnn,     // "MIDI IN 接続"
  chkMidiIn,      // "MIDI音符入力"
  chkMidiMon,     // "MIDI OUT モニタ"
  chkSyncScroll,  // "Auto Scroll with MTC or MIDI Clock"
};

class MidiHost {
 public:
  virtual ~MidiHost() = default;

  // The song.
  virtual int32_t NoteCount() = 0;
  virtual int32_t NoteLength(int32_t index) = 0;  // 1920 per quarter note
  // The tempo in force at a note (the project tempo, replaced by every tempo
  // option up to the note), and a note's own tempo option when it has one.
  virtual float GetTempo(int32_t index) = 0;
  virtual bool GetNoteTempo(int32_t index, float& tempo) = 0;
  // Inserts a note at the selection (an empty word takes the next lyric of
  // the entry line, a length of 0 the default length), or with rep replaces
  // the selected note's lyric.
  virtual void InsertTonePub(std::string& word, int32_t note, int32_t leng, bool rep) = 0;
  // Sets the selection start and end.
  virtual void SetSelection(int32_t start, int32_t end) = 0;

  // The roll.
  virtual bool NoteToInSideWindow(int32_t index) = 0;  // true when it scrolled
  virtual void DrawRollGrid() = 0;
  virtual void RedrawNotes() = 0;
  virtual int16_t KeyLabelRow() = 0;
  virtual void SetKeyLabelRow(int16_t row) = 0;
  virtual bool MouseIsDown() = 0;
  virtual void SetMouseIsDown(bool down) = 0;
  virtual void ShowKeyLabel() = 0;  // moves the key label to KeyLabelRow

  // Plays the key's tone sample (note number 0 = C1).
  virtual void SpeakScale(int32_t note) = 0;

  // A warning message box; the text has already passed through GetMessageText.
  virtual void ShowWarning(const std::string& text) = 0;
  // Toggle state. SetToggleChecked changes only the state shown; it does not
  // run the toggle's click handler (the callers run what follows themselves).
  virtual bool ToggleChecked(MidiToggle toggle) = 0;
  virtual void SetToggleChecked(MidiToggle toggle, bool checked) = 0;
  virtual void SetToggleEnabled(MidiToggle toggle, bool enabled) = 0;
  // Disables the preview-note timer.
  virtual void StopMidiNoteTimer() = 0;

  // Called from the MIDI input's own thread whenever input has arrived: must
  // arrange for MidiDevices::MidiWindowProc to run on the window thread (for
  // example by posting a queued call) and return at once.
  virtual void PostMidiInput() = 0;
};

}  // namespace nesk
