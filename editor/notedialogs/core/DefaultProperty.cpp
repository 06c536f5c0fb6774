// The default note properties dialog's model: the sliders and their ranges,
// the default flags taken apart into boxes and put back together, and the
// settings they are loaded from and stored in.

#include "notedialogs/DefaultProperty.h"

#include <algorithm>

#include "platform/numfmt.h"
#include "services/EditorSettings.h"
#include "songdata/NoteData.h"

namespace nesk {

namespace {

// The g flag always carries its sign, "g+0" included.
std::string Signed(int v) { return (v < 0 ? "-" : "+") + std::to_string(v < 0 ? -v : v); }

}  // namespace

const DefaultSliderRange& DefaultSliderRangeOf(DefaultSlider s) {
  static const DefaultSliderRange ranges[kDefaultSliderCount] = {
      {0, 200, 100, 10}, {-100, 200, 0, 5}, {0, 100, 50, 5}, {-100, 100, 0, 5}, {0, 100, 100, 5}};
  return ranges[static_cast<int>(s)];
}

bool DefaultPropertyModel::SliderEnabled(DefaultSlider s) const {
  switch (s) {
    case DefaultSlider::Bre: return chkBre;
    case DefaultSlider::GFactor: return chkGFactor;
    case DefaultSlider::YFlag: return chkYFlag;
    default: return true;
  }
}

void DefaultPropertyModel::SliderChanged(DefaultSlider s, int value) {
  const DefaultSliderRange& r = DefaultSliderRangeOf(s);
  value = std::clamp(value, r.min, r.max);
  int& held = slider[static_cast<int>(s)];
  if (held == value) return;  // a slider set to its own value raises no change
  held = value;
  switch (s) {
    case DefaultSlider::Volume: txtVolume = std::to_string(value); break;
    case DefaultSlider::Modulation: txtModulation = std::to_string(value); break;
    case DefaultSlider::Bre: captionBre = "B" + std::to_string(value); break;
    case DefaultSlider::GFactor: captionG = "g" + Signed(value); break;
    case DefaultSlider::YFlag: captionY = "Y" + std::to_string(value); break;
  }
}

void DefaultPropertyModel::BoxLostFocus(DefaultSlider s) {
  const std::string& text = s == DefaultSlider::Volume ? txtVolume : txtModulation;
  const DefaultSliderRange& r = DefaultSliderRangeOf(s);
  int64_t n = std::clamp<int64_t>(RoundHalfEven(Val(text)), r.min, r.max);
  SliderChanged(s, static_cast<int>(n));
}

void DefaultPropertyModel::Load() {
  *this = DefaultPropertyModel();
  const EditorSettingsData& set = EditorSettings();
  txtVolume = std::to_string(set.DefaultVolume);
  BoxLostFocus(DefaultSlider::Volume);
  txtModulation = std::to_string(set.DefaultModulation);
  BoxLostFocus(DefaultSlider::Modulation);
  std::string flags = set.DefaultFlags;
  // A letter counts wherever it stands in what is left; a number beyond its
  // slider's range is shown at the range's end.
  auto take = [&flags, this](const char* letter, bool& box, DefaultSlider s) {
    box = flags.find(letter) != std::string::npos;
    if (!box) return;
    if (s != DefaultSlider::Volume) {
      const DefaultSliderRange& r = DefaultSliderRangeOf(s);
      int64_t v = std::clamp<int64_t>(RoundHalfEven(Val(GetFlagValue(flags, letter))), r.min, r.max);
      SliderChanged(s, static_cast<int>(v));
    }
    RemoveFlag(flags, letter);
  };
  take("B", chkBre, DefaultSlider::Bre);
  take("N", chkNoFilter, DefaultSlider::Volume);
  take("g", chkGFactor, DefaultSlider::GFactor);
  take("Y", chkYFlag, DefaultSlider::YFlag);
  otherFlags = flags;
}

void DefaultPropertyModel::Clear() {
  SliderChanged(DefaultSlider::Volume, 100);
  SliderChanged(DefaultSlider::Modulation, 0);
  SliderChanged(DefaultSlider::Bre, 50);
  SliderChanged(DefaultSlider::GFactor, 0);
  SliderChanged(DefaultSlider::YFlag, 100);
  chkBre = chkNoFilter = chkGFactor = chkYFlag = false;
  otherFlags.clear();
}

// The flags the boxes stand for come first, in a fixed order; the other
// flags follow as they were typed.
std::string DefaultPropertyModel::BuildFlagString() const {
  std::string f;
  if (chkBre) f += "B" + std::to_string(slider[2]);
  if (chkNoFilter) f += "N";
  if (chkGFactor) f += "g" + Signed(slider[3]);
  if (chkYFlag) f += "Y" + std::to_string(slider[4]);
  return f + otherFlags;
}

void DefaultPropertyModel::Store() const {
  EditorSettingsData& set = EditorSettings();
  set.DefaultVolume = static_cast<int16_t>(slider[0]);
  set.DefaultModulation = static_cast<int16_t>(slider[1]);
  set.DefaultFlags = BuildFlagString();
}

}  // namespace nesk
