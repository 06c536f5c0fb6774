// The volume scaler: each sung note's intensity times a gain in decibels, and
// the dialog's box and slider kept in step with the stored gain.

#include "notetools/VolumeScaler.h"

#include <algorithm>
#include <cmath>

#include "notetools/ToolCommon.h"
#include "platform/numfmt.h"
#include "services/StringMap.h"
#include "songdata/NoteData.h"

namespace nesk {

namespace {
constexpr int32_t kSliderMin = -24;
constexpr int32_t kSliderMax = 24;
}  // namespace

void ScaleIntensity(std::string& data, double gainDb) {
  NoteDataFields f = SplitNoteData(data);
  double v = f[kIntensity].empty() ? 100.0 : Val(f[kIntensity]);
  // A missing intensity counts as 100; the result stays within 0..200.
  v = v * std::pow(10.0, gainDb / 20.0);
  if (!(v >= 0)) v = 0;
  if (v > 200) v = 200;
  f[kIntensity] = std::to_string(Floor(v + 0.5));
  data = JoinNoteData(f);
}

void RunVolumeScaler(NoteSequence& song, int32_t st, int32_t en, double gainDb) {
  en = std::min<int32_t>(en, static_cast<int32_t>(song.Datas.size()) - 1);
  for (int32_t i = std::max<int32_t>(st, 0); i <= en; ++i)
    if (!IsRestLyric(song.Words[static_cast<size_t>(i)])) ScaleIntensity(song.Datas[static_cast<size_t>(i)], gainDb);
}

void VolumeScalerModel::SetText(const std::string& text) {
  Text = text;
  // The slider cannot leave its range; it shows the nearest end.
  Slider = static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(Val(text)), kSliderMin, kSliderMax));
}

void VolumeScalerModel::SetSlider(int32_t value) {
  Slider = std::clamp(value, kSliderMin, kSliderMax);
  Text = FormatNumber(Slider, "0.0");
}

double VolumeScalerModel::Gain() const { return Val(Text); }

void VolumeScalerModel::Load() {
  clsIniFile file;
  file.setName("volumefunc");
  if (file.Load() == 0) return;
  SetText(file.Item("Mul"));
}

void VolumeScalerModel::Save() const {
  clsIniFile file;
  file.setName("volumefunc");
  file.Load();
  file.setValue("Mul", NumberText(Gain()));
  file.Save();
}

}  // namespace nesk
