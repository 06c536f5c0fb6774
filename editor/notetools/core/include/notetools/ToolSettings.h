// The settings and named presets of the automatic vibrato, vowel joining and
// automatic pitch dialogs: each control's value as text, read from and
// written to the tool's settings file, and the preset list shown in Combo1.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "notetools/AutoCombine.h"
#include "notetools/AutoPitch.h"
#include "notetools/AutoVibrato.h"

namespace nesk {

enum class NoteTool { Vibrato, Combine, Pitch };
enum class ToolControlKind { Text, Check, Slider };
// How a control's value is written to the settings file.
enum class ToolStored { Number, AsTyped, Digit, NotStored };
// How it is written into a preset.
enum class ToolPresetForm { AsTyped, Number, TrueFalse, List, Digit };

struct ToolControl {
  const char* Name;  // the control's objectName
  const char* Key;   // settings key ("" when not stored)
  ToolControlKind Kind;
  const char* Default;
  ToolStored Stored;
  ToolPresetForm Preset;
};

class ToolSettingsModel {
 public:
  explicit ToolSettingsModel(NoteTool tool);

  NoteTool Tool() const { return tool_; }
  // "autobibrato", "autocomb" or "autopitch".
  const char* FileName() const;
  // "," or "|".
  char Separator() const;
  const std::vector<ToolControl>& Controls() const { return controls_; }

  // A control's value: the text of a text box, "0"/"1" for a check box, the
  // integer of the slider.
  const std::string& Value(const std::string& name) const;
  void SetValue(const std::string& name, const std::string& value);
  bool Checked(const std::string& name) const;

  // Reads the settings file and its presets (controls keep their defaults
  // when the file holds nothing).
  void Load();
  // Writes every key, the presets, drops presets beyond the list, saves.
  void Unload();

  // The presets and their names (Combo1's items).
  const std::vector<std::string>& Presets() const { return presets_; }
  std::vector<std::string> PresetNames() const;
  // Saves the controls as a preset: over preset `selected` (0 or more) under
  // comboText, or as a new one named comboText (or "Item<n>" when empty).
  // The new preset's index goes to selected. A message, and nothing saved,
  // when the name or a value holds a character the stored text cannot hold.
  std::string SavePreset(const std::string& comboText, int32_t& selected);
  // Fills the controls from preset index; false when the preset has fewer
  // fields than the tool (the controls up to its last field are filled).
  bool LoadPreset(int32_t index);
  void DeletePreset(int32_t index);

  // The message for a text a control may not hold ("" when it is fine).
  std::string CheckText(const std::string& name, const std::string& text) const;

  VibratoSettings Vibrato() const;
  CombineSettings Combine() const;
  AutoPitchSettings Pitch() const;

 private:
  const ToolControl* Find(const std::string& name) const;
  std::string PresetField(const ToolControl& c) const;

  NoteTool tool_;
  std::vector<ToolControl> controls_;
  std::vector<std::string> values_;
  std::vector<std::string> presets_;
};

}  // namespace nesk
