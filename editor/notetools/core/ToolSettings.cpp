// The settings of the vibrato, vowel-joining and pitch tools: one table of
// controls per tool, read from and written to the tool's settings file, the
// presets, and the settings each pass reads from the controls.

#include "notetools/ToolSettings.h"

#include <stdexcept>

#include "notetools/ToolCommon.h"
#include "platform/numfmt.h"
#include "services/StringMap.h"
#include "songdata/NoteData.h"

namespace nesk {

namespace {

using K = ToolControlKind;
using S = ToolStored;
using P = ToolPresetForm;

std::vector<ToolControl> ControlsOf(NoteTool tool) {
  switch (tool) {
    case NoteTool::Vibrato:
      return {{"txtStart", "start", K::Text, "70", S::Number, P::AsTyped},
              {"txtDepth", "depth", K::Text, "100", S::Number, P::AsTyped},
              {"txtLength", "length", K::Text, "150", S::Number, P::AsTyped},
              {"txtLimit", "limit", K::Text, "480", S::Number, P::AsTyped},
              {"chkRideFlag", "rideflag", K::Check, "0", S::Digit, P::Digit},
              {"Slider1", "updownrate", K::Slider, "0", S::Digit, P::Digit}};
    case NoteTool::Combine:
      return {{"chkEnabled", "Enabled", K::Check, "1", S::Digit, P::TrueFalse},
              {"txtTargets", "Targets", K::Text, "あ,い,う,え,お,ん", S::AsTyped, P::List},
              {"txtWidth", "Width", K::Text, "100", S::AsTyped, P::Number},
              {"txtStart", "Start", K::Text, "-50", S::AsTyped, P::Number},
              {"txtPer", "Rate", K::Text, "0.95", S::AsTyped, P::Number},
              {"chkVolNext", "Vol", K::Check, "1", S::Digit, P::TrueFalse},
              {"chkEnv1", "EnvType1", K::Check, "0", S::Digit, P::TrueFalse},
              {"txtTarget2", "Target2", K::Text,
               "さ,し,す,せ,そ,しゃ,しゅ,しぇ,しょ,ち,ちゃ,ちゅ,ちぇ,ちょ,つ,つぁ,つぃ,つぇ,つぉ,は,ひ,ふ,へ,ほ,ひゃ,ひゅ,"
               "ひぇ,ひょ",
               S::AsTyped, P::List},
              {"txtE1st", "ET1Start", K::Text, "95", S::AsTyped, P::Number},
              {"txtE1top", "ET1Top", K::Text, "115", S::AsTyped, P::Number},
              {"txtE1mid", "ET1Mid", K::Text, "75", S::AsTyped, P::Number},
              {"chkEnvOther", "EnvOther", K::Check, "0", S::Digit, P::TrueFalse},
              {"txtEOtop", "ETOTop", K::Text, "130", S::AsTyped, P::Number},
              {"txtEOmid", "ETOMid", K::Text, "100", S::AsTyped, P::Number},
              {"txtEObtm", "ETOBtm", K::Text, "75", S::AsTyped, P::Number}};
    case NoteTool::Pitch:
      return {{"chkUpper", "", K::Check, "1", S::NotStored, P::TrueFalse},
              {"txtUpperStart", "upstart", K::Text, "-50", S::Number, P::AsTyped},
              {"txtUpperWidth", "upwidth", K::Text, "100", S::Number, P::AsTyped},
              {"txtUpStartEx", "upstartex", K::Text, "-10", S::Number, P::AsTyped},
              {"txtUpWidthEx", "upwidthex", K::Text, "20", S::Number, P::AsTyped},
              {"chkDown", "", K::Check, "1", S::NotStored, P::TrueFalse},
              {"txtDownStart", "downstart", K::Text, "-50", S::Number, P::AsTyped},
              {"txtDownWidth", "downwidth", K::Text, "100", S::Number, P::AsTyped},
              {"txtDnStartEx", "downstartex", K::Text, "-10", S::Number, P::AsTyped},
              {"txtDnWidthEx", "downwidthex", K::Text, "20", S::Number, P::AsTyped},
              {"chkReset", "resetpitch", K::Check, "0", S::Digit, P::TrueFalse},
              {"chkUseParams", "useparams", K::Check, "1", S::Digit, P::TrueFalse}};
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
  return refused + (tool == NoteTool::Combine ? "|" : ",");
}

}  // namespace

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

char ToolSettingsModel::Separator() const { return tool_ == NoteTool::Combine ? '|' : ','; }

const ToolControl* ToolSettingsModel::Find(const std::string& name) const {
  for (const ToolControl& c : controls_)
    if (name == c.Name) return &c;
  return nullptr;
}

const std::string& ToolSettingsModel::Value(const std::string& name) const {
  const ToolControl* c = Find(name);
  if (!c) throw std::out_of_range("no control " + name);
  return values_[static_cast<size_t>(c - controls_.data())];
}

void ToolSettingsModel::SetValue(const std::string& name, const std::string& value) {
  const ToolControl* c = Find(name);
  if (!c) throw std::out_of_range("no control " + name);
  values_[static_cast<size_t>(c - controls_.data())] = value;
}

bool ToolSettingsModel::Checked(const std::string& name) const { return Val(Value(name)) != 0; }

void ToolSettingsModel::Load() {
  presets_.clear();
  if (tool_ == NoteTool::Combine) {
    SetValue("chkEnv1", "0");
    SetValue("chkEnvOther", "0");
  }
  clsIniFile file;
  file.setName(FileName());
  if (file.Load() == 0) return;
  for (size_t k = 0; k < controls_.size(); ++k) {
    const ToolControl& c = controls_[k];
    if (c.Stored == S::NotStored) continue;
    const std::string value = file.Item(c.Key);
    values_[k] = c.Kind == K::Text ? value : RoundedText(value);
  }
  for (int32_t i = 0;; ++i) {
    const std::string preset = file.Item("SaveData" + std::to_string(i));
    if (preset.empty()) break;
    presets_.push_back(preset);
  }
}

void ToolSettingsModel::Unload() {
  clsIniFile file;
  file.setName(FileName());
  file.Load();
  for (size_t k = 0; k < controls_.size(); ++k) {
    const ToolControl& c = controls_[k];
    if (c.Stored == S::NotStored) continue;
    const std::string& v = values_[k];
    file.setValue(c.Key, c.Stored == S::Number ? NumberText(Val(v)) : c.Stored == S::Digit ? RoundedText(v) : v);
  }
  const int32_t count = static_cast<int32_t>(presets_.size());
  for (int32_t i = 0; i < count; ++i) file.setValue("SaveData" + std::to_string(i), presets_[static_cast<size_t>(i)]);
  for (int32_t i = count; file.ContainsKey("SaveData" + std::to_string(i)); ++i)
    file.Remove("SaveData" + std::to_string(i));
  file.Save();
}

std::vector<std::string> ToolSettingsModel::PresetNames() const {
  std::vector<std::string> names;
  for (const std::string& p : presets_) names.push_back(p.substr(0, p.find(Separator())));
  return names;
}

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

std::string ToolSettingsModel::SavePreset(const std::string& comboText, int32_t& selected) {
  std::string message = RefusedCharacterMessage(comboText, RefusedIn(tool_, true));
  for (size_t k = 0; message.empty() && k < controls_.size(); ++k)
    if (controls_[k].Kind == K::Text) message = CheckText(controls_[k].Name, values_[k]);
  if (!message.empty()) return message;
  std::string fields;
  for (const ToolControl& c : controls_) fields += Separator() + PresetField(c);
  if (selected >= 0 && selected < static_cast<int32_t>(presets_.size())) {
    presets_[static_cast<size_t>(selected)] = comboText + fields;
    return {};
  }
  const std::string name = comboText.empty() ? "Item" + std::to_string(presets_.size()) : comboText;
  presets_.push_back(name + fields);
  selected = static_cast<int32_t>(presets_.size()) - 1;
  if (tool_ == NoteTool::Combine) LoadPreset(selected);
  return {};
}

bool ToolSettingsModel::LoadPreset(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(presets_.size())) return true;
  std::vector<std::string> parts = SplitText(presets_[static_cast<size_t>(index)], std::string(1, Separator()));
  if (tool_ == NoteTool::Vibrato) {
    parts.resize(7);
    for (size_t k = 0; k < controls_.size(); ++k) {
      const std::string& f = parts[k + 1];
      values_[k] = controls_[k].Kind == K::Text ? NumberText(Val(f)) : RoundedText(f);
    }
    return true;
  }
  for (size_t k = 0; k < controls_.size(); ++k) {
    if (k + 1 >= parts.size()) return false;
    const std::string& f = parts[k + 1];
    values_[k] = controls_[k].Kind == K::Text ? f : (f == "True" ? "1" : "0");
  }
  return true;
}

void ToolSettingsModel::DeletePreset(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(presets_.size())) return;
  presets_.erase(presets_.begin() + index);
}

VibratoSettings ToolSettingsModel::Vibrato() const {
  VibratoSettings s;
  s.Share = Val(Value("txtStart"));
  s.Depth = Val(Value("txtDepth"));
  s.Period = Val(Value("txtLength"));
  s.Limit = Val(Value("txtLimit"));
  s.UpDownRate = static_cast<int32_t>(RoundHalfEven(Val(Value("Slider1"))));
  s.Ride = Checked("chkRideFlag");
  return s;
}

CombineSettings ToolSettingsModel::Combine() const {
  CombineSettings s;
  s.Enabled = Checked("chkEnabled");
  s.Targets = Value("txtTargets");
  s.Width = Val(Value("txtWidth"));
  s.Start = Val(Value("txtStart"));
  s.Rate = Val(Value("txtPer"));
  s.VolNext = Checked("chkVolNext");
  s.EnvType1 = Checked("chkEnv1");
  s.Target2 = Value("txtTarget2");
  s.E1Start = Val(Value("txtE1st"));
  s.E1Top = Val(Value("txtE1top"));
  s.E1Mid = Val(Value("txtE1mid"));
  s.EnvOther = Checked("chkEnvOther");
  s.EOTop = Val(Value("txtEOtop"));
  s.EOMid = Val(Value("txtEOmid"));
  s.EOBtm = Val(Value("txtEObtm"));
  return s;
}

AutoPitchSettings ToolSettingsModel::Pitch() const {
  AutoPitchSettings s;
  s.Upper = Checked("chkUpper");
  s.UpStart = Val(Value("txtUpperStart"));
  s.UpWidth = Val(Value("txtUpperWidth"));
  s.UpStartEx = Val(Value("txtUpStartEx"));
  s.UpWidthEx = Val(Value("txtUpWidthEx"));
  s.Down = Checked("chkDown");
  s.DownStart = Val(Value("txtDownStart"));
  s.DownWidth = Val(Value("txtDownWidth"));
  s.DownStartEx = Val(Value("txtDnStartEx"));
  s.DownWidthEx = Val(Value("txtDnWidthEx"));
  s.ResetPitch = Checked("chkReset");
  s.UseParams = Checked("chkUseParams");
  return s;
}

}  // namespace nesk
