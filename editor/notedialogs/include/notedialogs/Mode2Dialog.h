// The mode-2 pitch dialog's model: the portamento (PBS, PBW, PBY) and
// vibrato (VBR) settings of one note, of a range of notes, or of the stored
// defaults that new notes receive; how its fields, sliders, presets and
// three-state boxes react; and what OK writes into the notes.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "notedialogs/NoteProperty.h"
#include "songdata/NoteSequence.h"

namespace nesk {

// What the dialog needs of the main window.
class Mode2Host {
 public:
  virtual ~Mode2Host() = default;
  // The tempo in force at a note.
  virtual float GetTempo(int32_t index) = 0;
  // Keeps a note's portamento points inside its length.
  virtual void NormalizePBW(int32_t& leng, std::string& data, float tempo) = 0;
};

enum class Mode2Mode { Defaults, OneNote, SeveralNotes };
enum class PortamentoOption { None, Preset, Custom, PointAdd };

// The five number fields paired with sliders.
enum class Mode2Field : int { PorStart, PorWidth, VLength, VCycle, VDepth };
constexpr int kMode2FieldCount = 5;

struct Mode2Slider {
  int min, max, small, large, tick;
};
const Mode2Slider& Mode2SliderOf(Mode2Field f);

class Mode2Model {
 public:
  // Portamento presets (cboPPreset) and their start and width in ms.
  static const std::vector<std::string>& PortamentoPresets();
  static void ApplyPortamentoPreset(int position, int& start, int& width);
  // Vibrato presets (cboVPreset): a name and the eight VBR values.
  static const std::vector<std::string>& VibratoPresets();
  // Exclusion choices (cboExcludeTarget) and their lengths in 480ths.
  static const std::vector<std::string>& ExcludeItems();
  static int ExcludeValue(int position);

  // Fills the dialog. st < 0: defaults mode; st == en: one note; st < en: several.
  void Open(int32_t st, int32_t en, const NoteSequence& song);
  // OK: in defaults mode stores the defaults; otherwise writes notes st..en.
  void ApplyOk(int32_t st, int32_t en, NoteSequence& song, Mode2Host& host);

  // ---- what the dialog shows ----
  Mode2Mode mode = Mode2Mode::OneNote;
  std::string caption = "ピッチコントロール(Mode2)";
  TriState portamento = TriState::Unchecked;
  TriState vibrato = TriState::Unchecked;
  PortamentoOption option = PortamentoOption::Preset;
  int pPreset = -1;  // -1: nothing chosen
  int vPreset = -1;
  std::string pointCount = "";
  bool kinto = false;
  bool excludeVisible = false;
  int exclude = 0;
  bool noteModeControlsVisible = true;  // "点を増やす", count, "配置を均等化", "数", both "規定値にする"
  std::array<std::string, kMode2FieldCount> fieldText{"-40", "80", "65", "180", "35"};
  std::array<int, kMode2FieldCount> slider{-40, 80, 65, 180, 35};
  // The eight vibrato texts in VBR order (length, cycle, depth: the slider fields).
  std::array<std::string, 8> VbrTexts() const;
  std::string vStart = "20", vEnd = "20", vPhase = "0", vHeight = "0", vIntensity = "0";

  // ---- reactions ----
  void FieldChanged(Mode2Field f, const std::string& text);
  void SliderMoved(Mode2Field f, int value);
  void FieldLostFocus(Mode2Field f);
  void PortamentoPresetClicked(int position);
  void PointCountEdited(const std::string& text);
  void VibratoPresetChosen(int position);
  // A mouse click on a three-state box: the state at the press decides.
  static TriState ClickCycle(TriState atPress);
  // Sets the eight vibrato fields from a VBR text of at least eight items.
  void FillVibrato(const std::string& text);
  void SetVbrText(int item, const std::string& text);  // item 0..7
  int ExcludeLength() const;
  // "規定値にする".
  void SetPortamentoDefault();
  void UpdateVibratoDefault();

 private:
  bool guard_ = false;
  void SetFieldText(Mode2Field f, const std::string& text);
  void SelectExcludeByStored(int32_t stored);
};

// The operations OK runs on notes st..en (rests are skipped).
void ApplyMode2Portamento(int32_t st, int32_t en, double start, double width, NoteSequence& song,
                          Mode2Host& host);
void SetMode2PortamentoPoints(int32_t st, int32_t en, const std::string& countText, bool even,
                              NoteSequence& song, Mode2Host& host);
void ApplyMode2Vibrato(int32_t st, int32_t en, const std::array<std::string, 8>& values, int excludeLength,
                       NoteSequence& song);

}  // namespace nesk
