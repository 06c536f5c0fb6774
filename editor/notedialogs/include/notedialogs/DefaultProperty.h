// The default note properties dialog's model: the intensity, modulation and
// flags that new sung notes receive (settings DefaultVolume,
// DefaultModulation, DefaultFlags), with the flags B, N, g and Y taken apart
// into boxes and sliders and the rest kept as typed.
#pragma once
#include <array>
#include <string>

namespace nesk {

enum class DefaultSlider : int { Volume, Modulation, Bre, GFactor, YFlag };
constexpr int kDefaultSliderCount = 5;

struct DefaultSliderRange {
  int min, max, design, page;
};
const DefaultSliderRange& DefaultSliderRangeOf(DefaultSlider s);

class DefaultPropertyModel {
 public:
  // Fills the dialog from the settings.
  void Load();
  // OK: stores the three settings.
  void Store() const;
  // "クリア".
  void Clear();

  std::array<int, kDefaultSliderCount> slider{100, 0, 50, 0, 100};
  std::string txtVolume = "100", txtModulation = "0";
  bool chkBre = false, chkNoFilter = false, chkGFactor = false, chkYFlag = false;
  std::string captionBre = "B", captionG = "g0", captionY = "Y100";
  std::string otherFlags;
  bool SliderEnabled(DefaultSlider s) const;

  // A slider moved (or was set): captions, text boxes, flag text.
  void SliderChanged(DefaultSlider s, int value);
  // The intensity or modulation box lost the focus.
  void BoxLostFocus(DefaultSlider s);
  // The flag text as it stands.
  std::string BuildFlagString() const;
};

}  // namespace nesk
