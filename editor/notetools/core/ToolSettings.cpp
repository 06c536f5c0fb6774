// The settings of the vibrato, vowel-joining and pitch tools: one table of
// controls per tool, read from and written to the tool's settings file, the
// presets, and the settings each pass reads from the controls.

#include "notetools/ToolSettings.h"

#include <stdexcept>

#include "notetools/ToolCommon.h"
#include "platform/numfmt.h"
#include "services/StringMap.h"
#include "songdata/NoteData.h"
#include "notetools/ToolSettingsNames.h"

namespace nesk {

using namespace tool_settings_names;

namespace {

using K = ToolControlKind;
using S = ToolStored;
using P = ToolPresetForm;

// The order of the rows is part of the stored format. values_ runs parallel to this table, and a
// preset holds its fields by position, so moving or inserting a row gives existing presets another
// meaning. Each row holds the control's name, its key in the settings file, its kind, its default,
// and the forms used in the file and in a preset.
std::vector<ToolControl> ControlsOf(NoteTool tool) {
  switch (tool) {
    case NoteTool::Vibrato:
      return {{vibrato::kShareBox, "start", K::Text, "70", S::Number, P::AsTyped},
              {vibrato::kDepthBox, "depth", K::Text, "100", S::Number, P::AsTyped},
              {vibrato::kPeriodBox, "length", K::Text, "150", S::Number, P::AsTyped},
              {vibrato::kLimitBox, "limit", K::Text, "480", S::Number, P::AsTyped},
              {vibrato::kRideBox, "rideflag", K::Check, "0", S::Digit, P::Digit},
              {vibrato::kUpDownSlider, "updownrate", K::Slider, "0", S::Digit, P::Digit}};
    case NoteTool::Combine:
      return {{combine::kEnabledBox, "Enabled", K::Check, "1", S::Digit, P::TrueFalse},
              {combine::kTargetsBox, "Targets", K::Text, "あ,い,う,え,お,ん", S::AsTyped, P::List},
              {combine::kWidthBox, "Width", K::Text, "100", S::AsTyped, P::Number},
              {combine::kStartBox, "Start", K::Text, "-50", S::AsTyped, P::Number},
              {combine::kRateBox, "Rate", K::Text, "0.95", S::AsTyped, P::Number},
              {combine::kVolumeBox, "Vol", K::Check, "1", S::Digit, P::TrueFalse},
              {combine::kEnvType1Box, "EnvType1", K::Check, "0", S::Digit, P::TrueFalse},
              {combine::kTarget2Box, "Target2", K::Text,
               "さ,し,す,せ,そ,しゃ,しゅ,しぇ,しょ,ち,ちゃ,ちゅ,ちぇ,ちょ,つ,つぁ,つぃ,つぇ,つぉ,は,ひ,ふ,へ,ほ,ひゃ,ひゅ,"
               "ひぇ,ひょ",
               S::AsTyped, P::List},
              {combine::kE1StartBox, "ET1Start", K::Text, "95", S::AsTyped, P::Number},
              {combine::kE1TopBox, "ET1Top", K::Text, "115", S::AsTyped, P::Number},
              {combine::kE1MidBox, "ET1Mid", K::Text, "75", S::AsTyped, P::Number},
              {combine::kEnvOtherBox, "EnvOther", K::Check, "0", S::Digit, P::TrueFalse},
              {combine::kEOTopBox, "ETOTop", K::Text, "130", S::AsTyped, P::Number},
              {combine::kEOMidBox, "ETOMid", K::Text, "100", S::AsTyped, P::Number},
              {combine::kEOBottomBox, "ETOBtm", K::Text, "75", S::AsTyped, P::Number}};
    case NoteTool::Pitch:
      // The two direction boxes have no key: Load and Unload pass over them, so only presets carry
      // their state.
      return {{pitch::kUpperBox, "", K::Check, "1", S::NotStored, P::TrueFalse},
              {pitch::kUpStartBox, "upstart", K::Text, "-50", S::Number, P::AsTyped},
              {pitch::kUpWidthBox, "upwidth", K::Text, "100", S::Number, P::AsTyped},
              {pitch::kUpStartExBox, "upstartex", K::Text, "-10", S::Number, P::AsTyped},
              {pitch::kUpWidthExBox, "upwidthex", K::Text, "20", S::Number, P::AsTyped},
              {pitch::kDownBox, "", K::Check, "1", S::NotStored, P::TrueFalse},
              {pitch::kDownStartBox, "downstart", K::Text, "-50", S::Number, P::AsTyped},
              {pitch::kDownWidthBox, "downwidth", K::Text, "100", S::Number, P::AsTyped},
              {pitch::kDownStartExBox, "downstartex", K::Text, "-10", S::Number, P::AsTyped},
              {pitch::kDownWidthExBox, "downwidthex", K::Text, "20", S::Number, P::AsTyped},
              {pitch::kResetBox, "resetpitch", K::Check, "0", S::Digit, P::TrueFalse},
              {pitch::kUseParamsBox, "useparams", K::Check, "1", S::Digit, P::TrueFalse}};
  }
  return {};
}

std::string RoundedText(const std::string& value) { return std::to_string(RoundHalfEven(Val(value))); }

// Characters no stored name or value may hold: "=" ends a value in the
// settings file, TAB and CR LF end items and lines, and the tool's own
// separator ends a preset field.
std::string RefusedIn(NoteTool tool, bool name) {
  std::string refused = "=\t\r\n";
  if (name) return refused + ",|;";
  // Values may hold the other separator: the joining tool's lists need commas, so only "|" is
  // refused there. Names refuse both, and ";" as well.
  return refused + (tool == NoteTool::Combine ? "|" : ",");
}

}  // namespace

// Gives each control one value at the same index; the lookups below count on the two vectors
// keeping equal length and order.
ToolSettingsModel::ToolSettingsModel(NoteTool tool) : tool_(tool), controls_(ControlsOf(tool)) {
  for (const ToolControl& c : controls_) values_.emplace_back(c.Default);
}

const char* ToolSettingsModel::FileName() const {
  switch (tool_) {
    case NoteTool::Vibrato:
      return "autobibrato";
    case NoteTool::Combine:
      return "autocomb";
    case NoteTool::Pitch:
      return "autopitch";
  }
  return "";
}

// The joining tool cannot use a comma, because its target lists are full of them.
char ToolSettingsModel::Separator() const { return tool_ == NoteTool::Combine ? '|' : ','; }

const ToolControl* ToolSettingsModel::Find(const std::string& name) const {
  for (const ToolControl& c : controls_)
    if (name == c.Name) return &c;
  return nullptr;
}

const std::string& ToolSettingsModel::Value(const std::string& name) const {
  const ToolControl* c = Find(name);
  if (!c) throw std::out_of_range("no control " + name);
  // Find returns a pointer into controls_, so its distance from the first element is the index
  // into values_.
  return values_[static_cast<size_t>(c - controls_.data())];
}

void ToolSettingsModel::SetValue(const std::string& name, const std::string& value) {
  const ToolControl* c = Find(name);
  if (!c) throw std::out_of_range("no control " + name);
  values_[static_cast<size_t>(c - controls_.data())] = value;
}

bool ToolSettingsModel::Checked(const std::string& name) const { return Val(Value(name)) != 0; }

// Replaces the presets and the stored controls with what the file holds. The presets and the
// joining tool's two envelope switches are reset before the file is tried, so they are cleared
// even when it gives 0; the other controls then keep their present values.
void ToolSettingsModel::Load() {
  presets_.clear();
  if (tool_ == NoteTool::Combine) {
    SetValue(combine::kEnvType1Box, "0");
    SetValue(combine::kEnvOtherBox, "0");
  }
  clsIniFile file;
  file.setName(FileName());
  if (file.Load() == 0) return;
  for (size_t k = 0; k < controls_.size(); ++k) {
    const ToolControl& c = controls_[k];
    if (c.Stored == S::NotStored) continue;
    const std::string value = file.Item(c.Key);
    // The table's default is not used here: whatever Item returns becomes the value. Checks and
    // sliders are brought to a whole number, so "0.6" reads as "1".
    values_[k] = c.Kind == K::Text ? value : RoundedText(value);
  }
  for (int32_t i = 0;; ++i) {
    const std::string preset = file.Item("SaveData" + std::to_string(i));
    // Presets are numbered from 0 without gaps, and the first empty one ends the list. Unload has
    // to keep the numbering unbroken for this to find them all.
    if (preset.empty()) break;
    presets_.push_back(preset);
  }
}

void ToolSettingsModel::Unload() {
  clsIniFile file;
  file.setName(FileName());
  // Loaded before writing so that keys this tool does not set stay in the file.
  file.Load();
  for (size_t k = 0; k < controls_.size(); ++k) {
    const ToolControl& c = controls_[k];
    if (c.Stored == S::NotStored) continue;
    const std::string& v = values_[k];
    // Number fields pass through Val and come out in a uniform spelling, digits are rounded to
    // whole numbers, and the rest is written as typed.
    file.setValue(c.Key, c.Stored == S::Number ? NumberText(Val(v)) : c.Stored == S::Digit ? RoundedText(v) : v);
  }
  const int32_t count = static_cast<int32_t>(presets_.size());
  for (int32_t i = 0; i < count; ++i) file.setValue("SaveData" + std::to_string(i), presets_[static_cast<size_t>(i)]);
  // Removes what a longer list left behind. With five presets in the file and three in memory,
  // numbers 3 and 4 go; otherwise the next Load would bring them back.
  for (int32_t i = count; file.ContainsKey("SaveData" + std::to_string(i)); ++i)
    file.Remove("SaveData" + std::to_string(i));
  file.Save();
}

std::vector<std::string> ToolSettingsModel::PresetNames() const {
  std::vector<std::string> names;
  // A preset without a separator is taken whole as its name, because substr accepts npos as a
  // length.
  for (const std::string& p : presets_) names.push_back(p.substr(0, p.find(Separator())));
  return names;
}

// Writes one control's value in the form LoadPreset reads back: the tick boxes of the joining and
// pitch tools become "True" or "False", those of the vibrato tool a digit.
std::string ToolSettingsModel::PresetField(const ToolControl& c) const {
  const std::string& v = Value(c.Name);
  switch (c.Preset) {
    case P::AsTyped:
      return v;
    case P::Number:
      return NumberText(Val(v));
    case P::TrueFalse:
      return Val(v) != 0 ? "True" : "False";
    case P::List: {
      // A separator inside a list would shift every field after it, so it is replaced by a blank.
      std::string list = v;
      for (char& ch : list)
        if (ch == Separator()) ch = ' ';
      return list;
    }
    case P::Digit:
      return RoundedText(v);
  }
  return v;
}

std::string ToolSettingsModel::CheckText(const std::string& name, const std::string& text) const {
  (void)name;
  return RefusedCharacterMessage(text, RefusedIn(tool_, false));
}

// Returns an empty string on success, otherwise the message to show; on a refusal neither the
// presets nor the selection change. The name is checked first, then the text controls until one is
// refused.
std::string ToolSettingsModel::SavePreset(const std::string& comboText, int32_t& selected) {
  std::string message = RefusedCharacterMessage(comboText, RefusedIn(tool_, true));
  for (size_t k = 0; message.empty() && k < controls_.size(); ++k)
    if (controls_[k].Kind == K::Text) message = CheckText(controls_[k].Name, values_[k]);
  if (!message.empty()) return message;
  std::string fields;
  // Each field brings its separator in front, so the name can simply be put before them. The
  // vibrato defaults under the name A give "A,70,100,150,480,0,0".
  for (const ToolControl& c : controls_) fields += Separator() + PresetField(c);
  // A valid selection is overwritten, name included. Any other index adds a new preset, and
  // selected is moved to it.
  if (selected >= 0 && selected < static_cast<int32_t>(presets_.size())) {
    presets_[static_cast<size_t>(selected)] = comboText + fields;
    return {};
  }
  // The number is the count before adding, so with two presets stored the new one is "Item2".
  const std::string name = comboText.empty() ? "Item" + std::to_string(presets_.size()) : comboText;
  presets_.push_back(name + fields);
  selected = static_cast<int32_t>(presets_.size()) - 1;
  // Reads the new preset back so that the controls show the values in their stored form. It has
  // just been written with a field for every control, so the result needs no check.
  if (tool_ == NoteTool::Combine) LoadPreset(selected);
  return {};
}

// Puts a preset's fields into the controls by position, field 0 being the name. An index out of
// range changes nothing and still returns true; false means that the preset ran out of fields.
bool ToolSettingsModel::LoadPreset(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(presets_.size())) return true;
  std::vector<std::string> parts = SplitText(presets_[static_cast<size_t>(index)], std::string(1, Separator()));
  if (tool_ == NoteTool::Vibrato) {
    // The name and the six vibrato controls. A shorter preset is filled up with empty fields, so
    // this branch does not fail; the number has to follow the table if a row is added.
    parts.resize(7);
    for (size_t k = 0; k < controls_.size(); ++k) {
      const std::string& f = parts[k + 1];
      values_[k] = controls_[k].Kind == K::Text ? NumberText(Val(f)) : RoundedText(f);
    }
    return true;
  }
  for (size_t k = 0; k < controls_.size(); ++k) {
    // The controls before the missing field have already taken their new values and are not put
    // back.
    if (k + 1 >= parts.size()) return false;
    const std::string& f = parts[k + 1];
    // Only the exact word "True" ticks a box; any other text, "1" included, clears it.
    values_[k] = controls_[k].Kind == K::Text ? f : (f == "True" ? "1" : "0");
  }
  return true;
}

void ToolSettingsModel::DeletePreset(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(presets_.size())) return;
  // Later presets move down by one, so an index held by the caller may now mean another preset.
  // The file follows at the next Unload.
  presets_.erase(presets_.begin() + index);
}

// Turns the control texts into numbers at the moment of the call, so later edits need a new call.
// Value throws for a control the model does not have, which ties this method to a model made for
// the vibrato tool.
VibratoSettings ToolSettingsModel::Vibrato() const {
  VibratoSettings s;
  s.Share = Val(Value(vibrato::kShareBox));
  s.Depth = Val(Value(vibrato::kDepthBox));
  s.Period = Val(Value(vibrato::kPeriodBox));
  s.Limit = Val(Value(vibrato::kLimitBox));
  // The slider is the one setting here kept as a whole number, so its text is rounded instead of
  // cut off.
  s.UpDownRate = static_cast<int32_t>(RoundHalfEven(Val(Value(vibrato::kUpDownSlider))));
  s.Ride = Checked(vibrato::kRideBox);
  return s;
}

// The same reading for the joining tool. The two target lists are handed over as typed, unsplit;
// the other texts become numbers and the boxes true or false.
CombineSettings ToolSettingsModel::Combine() const {
  CombineSettings s;
  s.Enabled = Checked(combine::kEnabledBox);
  s.Targets = Value(combine::kTargetsBox);
  s.Width = Val(Value(combine::kWidthBox));
  s.Start = Val(Value(combine::kStartBox));
  s.Rate = Val(Value(combine::kRateBox));
  s.VolNext = Checked(combine::kVolumeBox);
  s.EnvType1 = Checked(combine::kEnvType1Box);
  s.Target2 = Value(combine::kTarget2Box);
  s.E1Start = Val(Value(combine::kE1StartBox));
  s.E1Top = Val(Value(combine::kE1TopBox));
  s.E1Mid = Val(Value(combine::kE1MidBox));
  s.EnvOther = Checked(combine::kEnvOtherBox);
  s.EOTop = Val(Value(combine::kEOTopBox));
  s.EOMid = Val(Value(combine::kEOMidBox));
  s.EOBtm = Val(Value(combine::kEOBottomBox));
  return s;
}

// The same for the pitch tool. The two direction switches come from the table's defaults, a preset
// or SetValue, since the settings file does not hold them.
AutoPitchSettings ToolSettingsModel::Pitch() const {
  AutoPitchSettings s;
  s.Upper = Checked(pitch::kUpperBox);
  s.UpStart = Val(Value(pitch::kUpStartBox));
  s.UpWidth = Val(Value(pitch::kUpWidthBox));
  s.UpStartEx = Val(Value(pitch::kUpStartExBox));
  s.UpWidthEx = Val(Value(pitch::kUpWidthExBox));
  s.Down = Checked(pitch::kDownBox);
  s.DownStart = Val(Value(pitch::kDownStartBox));
  s.DownWidth = Val(Value(pitch::kDownWidthBox));
  s.DownStartEx = Val(Value(pitch::kDownStartExBox));
  s.DownWidthEx = Val(Value(pitch::kDownWidthExBox));
  s.ResetPitch = Checked(pitch::kResetBox);
  s.UseParams = Checked(pitch::kUseParamsBox);
  return s;
}

}  // namespace nesk
