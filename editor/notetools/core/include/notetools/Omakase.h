// The all-in-one dialog's choices: what the buttons mean, the settings file
// "omakase", the named settings, the modulation label and the previews.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "notetools/OmakasePasses.h"

namespace nesk {

struct OmakaseChoices {
  bool AutoCombine = true;
  std::array<bool, 6> Vowels{true, true, true, true, true, true};  // あいうえおん
  std::string Other = "を";                                          // txtCN
  int32_t Comb = 1;        // optComb: しっかり, 中くらい, すこし (-1: none)
  bool Upper = true, Down = true;
  bool UpSine = true, DownSine = true;
  int32_t Speed = 2;       // optPORV: ゆっくり, 中くらい, はやい
  int32_t RiseTiming = 2;  // optPORT 0..2: 早い, 真ん中, 遅い
  int32_t FallTiming = 4;  // optPORT 3..5
  bool Vibrato = true;
  int32_t Depth = 1;       // optBDepth: わずか, あさく, ふつう, ふかく
  int32_t Velocity = 1;    // optBVel: はやい, ふつう, おそい, すごくおそい
  int32_t Length = 1;      // optBLeng: すこし, はんぶん, おおめ, もっとおおめ, ほとんど
  int16_t Modulation = 0;
};

extern const std::array<const char*, 6> kOmakaseVowels;
extern const std::array<const char*, 3> kOmakaseCombCaptions;
extern const std::array<const char*, 3> kOmakaseSpeedCaptions;
extern const std::array<const char*, 3> kOmakaseTimingCaptions;
extern const std::array<const char*, 4> kOmakaseDepthCaptions;
extern const std::array<const char*, 4> kOmakaseVelocityCaptions;
extern const std::array<const char*, 5> kOmakaseLengthCaptions;

class OmakaseModel {
 public:
  OmakaseChoices Choices;
  // The named settings, in the order of lstSettings.
  std::vector<std::string> Named;

  // The default choices (the joining box and the named settings untouched).
  void RestoreDefaults();
  // Reads the file "omakase" (the defaults without one).
  void Load();
  // Writes every key and saves the file.
  void Save() const;

  std::string BuildNamedSetting(const std::string& name) const;
  void ApplyNamedSetting(const std::string& text);
  // The name of each named setting (field 0).
  std::vector<std::string> NamedNames() const;
  // The index of the named setting of that name, or -1.
  int32_t FindNamed(const std::string& name) const;
  // A message when a name or the other-vowel text holds a character the
  // stored texts use as separators ("" when it is fine).
  std::string CheckText(const std::string& text) const;

  // The parameter set of the passes for the current choices.
  OmakaseParams Params() const;

  // The modulation label: press, move and release in twips, and clicks.
  void LabelMouseDown(int32_t button, float y);
  // The value the label shows during a drag.
  int16_t LabelMouseMove(float y);
  void LabelMouseUp(float y);
  void LabelClick();
  bool Dragging() const { return dragging_; }
  // "ﾓｼﾞｭﾚｰｼｮﾝ 0": the caption's first word, a blank and the value.
  static std::string ModulationCaption(const std::string& caption, int32_t value);

 private:
  bool dragging_ = false;
  float downY_ = 0;
  int32_t button_ = 0;
};

// One segment of a preview: from (x1, y1) to (x2, y2) in twips.
struct PreviewLine {
  float x1, y1, x2, y2;
  bool boundary;  // the red (or grey) middle line
};
// The preview of a rising (or falling) one-semitone transition in a picture
// of width w and height h (twips).
std::vector<PreviewLine> PortamentoPreview(const OmakaseChoices& choices, bool rising, float w, float h);

}  // namespace nesk
