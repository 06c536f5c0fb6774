// The volume scaler: the intensity of each selected sung note times a gain
// in decibels, the gain kept in the settings file "volumefunc".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "songdata/NoteSequence.h"

namespace nesk {

// The intensity text of a note's data scaled by gain dB (0..200, rounded).
void ScaleIntensity(std::string& data, double gainDb);
// Every note st..en whose lyric is not a rest (any letter case).
void RunVolumeScaler(NoteSequence& song, int32_t st, int32_t en, double gainDb);

class VolumeScalerModel {
 public:
  // txtMul's text and the slider's value, each following the other.
  std::string Text = "0.0";
  int32_t Slider = 0;
  void SetText(const std::string& text);
  void SetSlider(int32_t value);
  double Gain() const;
  void Load();
  void Save() const;
};

}  // namespace nesk
