// The note property dialog's model: the fields it shows for one note or a
// range of notes, which of them are applied to every note and which are
// skipped (each note keeping its own value), the checks of OK and what OK
// writes back into the song. A second entry edits one note handed over as
// separate values (or a merged view of a range prepared by its caller) and
// can hand the note's pitch list to the pitch-bend editor.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "songdata/NoteSequence.h"

namespace nesk {

// The text boxes of the dialog, in the order of their objectNames.
enum class PropField : int {
  Word,           // txtWord: the lyric
  Leng,           // txtLeng: the length in 480ths of a quarter
  Volume,         // txtVolume: intensity (field 1)
  Modulation,     // txtModulation: modulation (field 2)
  Offset,         // txtOffset: pre-utterance (timing part 0)
  Overlap,        // txtOverlap: overlap (timing part 1)
  Vel,            // txtVel: consonant velocity (timing part 2)
  Bre,            // txtBre: the number of the B flag
  Flags,          // txtFlags: the flags without B and N
  OtherCommands,  // txtOtherCommands: the stp option (or, single-note entry, all options)
};
constexpr int kPropFieldCount = 10;
const char* PropFieldName(PropField f);

// A check box with three values; Grayed leaves each note as it is.
enum class TriState { Unchecked, Checked, Grayed };

// A text box: its text and whether it is applied (written to every note on
// OK) or skipped (each note keeps its own value; shown grey and empty).
struct PropBox {
  std::string text;
  bool applied = true;
};

class NotePropertyModel {
 public:
  // The scroll bars paired with intensity and modulation hold the negated
  // field value, so that the upper arrow raises it.
  static constexpr int kVolumeScrollMin = -200, kVolumeScrollMax = 0;
  static constexpr int kModulationScrollMin = -200, kModulationScrollMax = 200;

  // Fills the dialog for notes st..en of the song (st <= en, both inside the
  // song). Compares the notes; a value that differs shows a skipped box.
  void OpenProperty(int32_t st, int32_t en, const NoteSequence& song);
  // Writes the applied fields into notes st..en (after OK).
  void WriteBackProperty(int32_t st, int32_t en, NoteSequence& song);

  // The single-note entry: one note given as separate values; -1 / "*" mark
  // the values that differ in a range view (id = -1). tempo is the tempo at
  // the note; otoPath the voice folder (empty: the pitch editor cannot be
  // reached).
  void OpenSingle(int32_t note, int32_t leng, const std::string& word, const std::string& data,
                  int32_t id, float tempo, std::string_view otoPath);
  // OK of the single-note entry: the edited values.
  void WriteBackSingle(int32_t& note, int32_t& leng, std::string& word, std::string& data) const;

  // ---- what the dialog shows ----
  std::string caption;
  int32_t noteIndex = -1;  // the note for a single note, -1 for a range
  bool RangeMode() const { return noteIndex < 0; }
  std::array<PropBox, kPropFieldCount> boxes;
  PropBox& Box(PropField f) { return boxes[static_cast<int>(f)]; }
  const PropBox& Box(PropField f) const { return boxes[static_cast<int>(f)]; }
  // The note list: the chosen name (empty: no choice) and its look.
  std::string noteName;
  bool noteApplied = true;
  TriState noFilter = TriState::Unchecked;
  int volumeScroll = -100;
  int modulationScroll = -100;
  // "Others...": enabled when every sung note shares its options (stp aside);
  // the options text it edits.
  bool othersEnabled = false;
  std::string optionsText;
  // The voice bank's pre-utterance and overlap of a single note ("原音値").
  float otoPre = 0, otoOvl = 0;
  bool showGen = false;
  // The detail area (BRE, N, flags, STP) is expanded; kept in the setting
  // PropExpandDetail.
  bool detailExpanded = false;
  void SetDetailExpanded(bool expanded);
  // Single-note entry: the pitch button, the held pitch list and the lookup
  // results handed to the pitch editor.
  bool singleEntry = false;
  bool pitchButtonEnabled = false;
  std::string pitchButtonCaption;
  std::string pitchList;
  float tempo = 120;
  float stp = 0;
  std::string samplePath;   // voice folder \ sample file of the entry
  std::string sampleName;   // the entry's sample file without extension
  int32_t entryOffset = 0, entryConsonant = 0, entryBlank = 0;
  float entryPre = 0, entryOvl = 0;
  int32_t lengthMs = 0;

  // ---- handlers ----
  // A box's text changed (typing, or a value put in by the dialog). In range
  // mode the box becomes applied; intensity and modulation move their scroll
  // bars, or go back to the scroll bar's value when the number does not fit.
  void TextChanged(PropField f, const std::string& text);
  // A scroll bar moved: its box shows the negated value.
  void VolumeScrolled(int value);
  void ModulationScrolled(int value);
  // Double-click on a box: switches it between applied and skipped (range
  // mode only).
  void DoubleClicked(PropField f);
  // A click on the note list, with the item chosen (index 0 is the empty item).
  void NoteListClicked(int itemIndex, const std::string& name);
  // A click on the N box. wasAtPress is the value at the press of the left
  // button; next the value the toolkit gives it. In range mode a click that
  // would untick a box ticked at the press makes it indeterminate.
  void NoFilterClicked(TriState wasAtPress, TriState next);
  // "原音値" and "クリア".
  void GenPressed();
  void ClearPressed();
  // "Others...": the text the text input dialog shows, and the text it gave back.
  std::string OthersDialogText() const;
  void OthersDialogReturned(const std::string& text);
  // OK: refuses a lyric the project file cannot keep (refusal then holds
  // the message to show), empties the boxes that do not hold numbers and
  // checks the ranges; false when the dialog stays open.
  bool ValidateOk();
  // Why ValidateOk kept the dialog open, when it refused a lyric or a value
  // out of range (empty otherwise): the form shows it.
  std::string refusal;

  // The items of the note list: an empty item, then the names of 95 .. 0.
  static std::vector<std::string> NoteListItems();

 private:
  // The single-note Others box as an options text (items split at blanks).
  std::string SingleOptionsText() const;
  // Writes a box's text and runs its change rule (as the toolkit would).
  void SetBoxText(PropField f, const std::string& text);
  void ShowFieldValue(PropField f, const std::string& value);
  std::string GetFieldValue(PropField f) const;
};

// Whether a text reads as one decimal number (an empty text does not).
bool IsNumberText(std::string_view text);

}  // namespace nesk
