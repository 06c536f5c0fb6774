// The all-in-one dialog's model: its choices in the settings file "omakase",
// the named settings, the numbers each choice stands for, the modulation
// label's drag and clicks, and the portamento previews.

#include "notetools/Omakase.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "notetools/ToolCommon.h"
#include "platform/numfmt.h"
#include "platform/text_util.h"
#include "services/StringMap.h"
#include "songdata/InputBounds.h"
#include "songdata/NoteData.h"
#include "notetools/OmakaseNames.h"

namespace nesk {

using namespace omakase_names;

// Holds the choices of the dialog as button indices and translates them in three directions. Load
// and Save exchange them with the settings file, BuildNamedSetting and ApplyNamedSetting with a
// one-line text, and Params turns them into the numbers for pitch, joining and vibrato. The label
// handlers change the modulation by drag or click, and PortamentoPreview draws from the same
// Params, so the picture follows the real values. A caption's position is its button index within
// the group.
const std::array<const char*, 6> kOmakaseVowels{"あ", "い", "う", "え", "お", "ん"};
const std::array<const char*, 3> kOmakaseCombCaptions{"しっかり", "中くらい", "すこし"};
const std::array<const char*, 3> kOmakaseSpeedCaptions{"ゆっくり", "中くらい", "はやい"};
// Used by two groups: the rise buttons count from 0 to 2 and the fall buttons from 3 to 5, so the
// fall index is reduced by 3 before a lookup.
const std::array<const char*, 3> kOmakaseTimingCaptions{"早い", "真ん中", "遅い"};
const std::array<const char*, 4> kOmakaseDepthCaptions{"わずか", "あさく", "ふつう", "ふかく"};
const std::array<const char*, 4> kOmakaseVelocityCaptions{"はやい", "ふつう", "おそい", "すごくおそい"};
const std::array<const char*, 5> kOmakaseLengthCaptions{"すこし", "はんぶん", "おおめ", "もっとおおめ", "ほとんど"};

namespace {

constexpr int32_t kModulationMin = -100;
constexpr int32_t kModulationMax = 200;

std::string Digit(bool b) { return b ? "1" : "0"; }
// A negative index means no button is chosen and is written as empty text.
std::string IndexText(int32_t i) { return i < 0 ? std::string() : std::to_string(i); }

// A stored button index; one outside the group is an error, as a hand-edited
// file may hold.
int32_t GroupIndex(const std::string& text, int32_t first, int32_t count, const char* group) {
  // Only the leading number counts, so an entry such as "1;中くらい" from Save and a bare "1" from a
  // named setting both give 1.
  const int64_t v = RoundHalfEven(Val(text));
  if (v < first || v >= first + count) throw std::out_of_range(std::string("no button ") + std::to_string(v) + " in " + group);
  return static_cast<int32_t>(v);
}

std::string VowelList(const std::array<bool, 6>& vowels) {
  std::string list;
  for (size_t k = 0; k < vowels.size(); ++k) {
    if (!vowels[k]) continue;
    if (!list.empty()) list += ",";
    list += kOmakaseVowels[k];
  }
  return list;
}

void ReadVowels(const std::string& text, OmakaseChoices& c) {
  // Padding to two parts leaves Other empty when the text has no semicolon. The vowels are found
  // by containment, so the trailing comma Save writes makes no difference.
  std::vector<std::string> parts = SplitText(text, ";");
  parts.resize(2);
  for (size_t k = 0; k < c.Vowels.size(); ++k) c.Vowels[k] = ContainsLoosely(parts[0], kOmakaseVowels[k]);
  c.Other = parts[1];
}

int16_t ClampModulation(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, kModulationMin, kModulationMax)); }

}  // namespace

// The automatic joining switch and the named settings survive; every other choice returns to its
// default.
void OmakaseModel::RestoreDefaults() {
  const bool combine = Choices.AutoCombine;
  Choices = OmakaseChoices();
  Choices.AutoCombine = combine;
}

// A missing or unreadable file gives the defaults. A button index outside its group throws, and
// the choices read before it are then already in place.
void OmakaseModel::Load() {
  clsIniFile file;
  file.setName("omakase");
  if (file.Load() == 0) {
    RestoreDefaults();
    return;
  }
  OmakaseChoices& c = Choices;
  c.AutoCombine = Val(file.Item("AutoComb")) != 0;
  ReadVowels(file.Item("CN"), c);
  c.Comb = GroupIndex(file.Item("CombOpt"), 0, 3, kCombOptions);
  c.Upper = Val(file.Item("PMUpper")) != 0;
  c.UpSine = file.Item("PMUStyle") == "Sine";
  c.Down = Val(file.Item("PMDown")) != 0;
  c.DownSine = file.Item("PMDStyle") == "Sine";
  c.Speed = GroupIndex(file.Item("PMOpt"), 0, 3, kSpeedOptions);
  c.RiseTiming = GroupIndex(file.Item("PMTmg1"), 0, 3, kTimingOptions);
  const std::string fall = file.Item("PMTmg2");
  // An absent entry selects 3, the first button of the fall group.
  c.FallTiming = fall.empty() ? 3 : GroupIndex(fall, 3, 3, kTimingOptions);
  c.Vibrato = Val(file.Item("Vibrato")) != 0;
  c.Depth = GroupIndex(file.Item("VBDepth"), 0, 4, kDepthOptions);
  c.Velocity = GroupIndex(file.Item("VBVelcty"), 0, 4, kVelocityOptions);
  c.Length = GroupIndex(file.Item("VBLength"), 0, 5, kLengthOptions);
  c.Modulation = ClampModulation(RoundHalfEven(Val(file.Item("Modulation"))));
  Named.clear();
  const std::string settings = file.Item("Settings");
  if (!settings.empty()) Named = SplitText(settings, "\t");
}

void OmakaseModel::Save() const {
  clsIniFile file;
  file.setName("omakase");
  // Reading the file first carries over entries that are not set below.
  file.Load();
  const OmakaseChoices& c = Choices;
  // Writes the index with its caption, such as "4;真ん中" for the middle fall timing. An index
  // outside the group writes nothing, so the entry in the file keeps its former value.
  auto choice = [&](const char* key, int32_t index, int32_t first, const auto& captions) {
    if (index < first || index >= first + static_cast<int32_t>(captions.size())) return;
    file.setValue(key, std::to_string(index) + ";" + captions[static_cast<size_t>(index - first)]);
  };
  file.setValue("AutoComb", Digit(c.AutoCombine));
  std::string cn;
  for (size_t k = 0; k < c.Vowels.size(); ++k)
    if (c.Vowels[k]) cn += std::string(kOmakaseVowels[k]) + ",";
  file.setValue("CN", cn + ";" + c.Other);
  choice("CombOpt", c.Comb, 0, kOmakaseCombCaptions);
  file.setValue("PMUpper", Digit(c.Upper));
  file.setValue("PMUStyle", c.UpSine ? "Sine" : "Line");
  file.setValue("PMDown", Digit(c.Down));
  file.setValue("PMDStyle", c.DownSine ? "Sine" : "Line");
  choice("PMOpt", c.Speed, 0, kOmakaseSpeedCaptions);
  choice("PMTmg1", c.RiseTiming, 0, kOmakaseTimingCaptions);
  choice("PMTmg2", c.FallTiming, 3, kOmakaseTimingCaptions);
  file.setValue("Vibrato", Digit(c.Vibrato));
  choice("VBDepth", c.Depth, 0, kOmakaseDepthCaptions);
  choice("VBVelcty", c.Velocity, 0, kOmakaseVelocityCaptions);
  choice("VBLength", c.Length, 0, kOmakaseLengthCaptions);
  file.setValue("Modulation", std::to_string(c.Modulation));
  file.setValue("Settings", JoinText(Named, "\t"));
  file.Save();
}

// The position of each field is the format: ApplyNamedSetting reads the same sixteen by number,
// with the name at 0. A change in order or count has to be made in both.
std::string OmakaseModel::BuildNamedSetting(const std::string& name) const {
  const OmakaseChoices& c = Choices;
  const std::vector<std::string> fields{name,
                                        Digit(c.AutoCombine),
                                        VowelList(c.Vowels) + ";" + c.Other,
                                        IndexText(c.Comb),
                                        Digit(c.Upper),
                                        Digit(c.Down),
                                        Digit(c.UpSine),
                                        Digit(c.DownSine),
                                        IndexText(c.Speed),
                                        IndexText(c.RiseTiming),
                                        IndexText(c.FallTiming),
                                        Digit(c.Vibrato),
                                        IndexText(c.Depth),
                                        IndexText(c.Velocity),
                                        IndexText(c.Length),
                                        std::to_string(c.Modulation)};
  return JoinText(fields, "|");
}

void OmakaseModel::ApplyNamedSetting(const std::string& text) {
  std::vector<std::string> f = SplitText(text, "|");
  // A shorter text is filled up with empty fields so that every index below exists.
  f.resize(16);
  OmakaseChoices& c = Choices;
  c.AutoCombine = Val(f[1]) != 0;
  ReadVowels(f[2], c);
  c.Comb = GroupIndex(f[3], 0, 3, kCombOptions);
  c.Upper = Val(f[4]) != 0;
  c.Down = Val(f[5]) != 0;
  c.UpSine = f[6] == "1";
  c.DownSine = f[7] == "1";
  c.Speed = GroupIndex(f[8], 0, 3, kSpeedOptions);
  c.RiseTiming = GroupIndex(f[9], 0, 3, kTimingOptions);
  c.FallTiming = GroupIndex(f[10], 3, 3, kTimingOptions);
  c.Vibrato = Val(f[11]) != 0;
  c.Depth = GroupIndex(f[12], 0, 4, kDepthOptions);
  c.Velocity = GroupIndex(f[13], 0, 4, kVelocityOptions);
  c.Length = GroupIndex(f[14], 0, 5, kLengthOptions);
  c.Modulation = ClampModulation(RoundHalfEven(Val(f[15])));
}

std::vector<std::string> OmakaseModel::NamedNames() const {
  std::vector<std::string> names;
  // The name is everything before the first bar, or the whole entry if it has none.
  for (const std::string& n : Named) names.push_back(n.substr(0, n.find('|')));
  return names;
}

// The match is exact; with duplicate names the first one wins, and -1 means there is none.
int32_t OmakaseModel::FindNamed(const std::string& name) const {
  const std::vector<std::string> names = NamedNames();
  for (size_t k = 0; k < names.size(); ++k)
    if (names[k] == name) return static_cast<int32_t>(k);
  return -1;
}

std::string OmakaseModel::CheckText(const std::string& text) const {
  // The bar separates the fields of a named setting, the semicolon separates the vowels from the
  // other text, and the tab separates the named settings, so none of them may occur inside a text.
  return RefusedCharacterMessage(text, "=|;\t\r\n");
}

// An index outside its table leaves the corresponding default of OmakaseParams in place.
OmakaseParams OmakaseModel::Params() const {
  const OmakaseChoices& c = Choices;
  OmakaseParams p;
  for (size_t k = 0; k < c.Vowels.size(); ++k)
    if (c.Vowels[k]) p.JoinList += std::string(kOmakaseVowels[k]) + ",";
  p.JoinList += c.Other;
  // The offset is minus half the length, which centres the join, and later buttons give a shorter
  // one.
  static constexpr float kJoin[3][2] = {{-75, 150}, {-50, 100}, {-25, 50}};
  static constexpr double kFactor[3] = {0.95, 0.97, 0.99};
  if (c.Comb >= 0 && c.Comb < 3) {
    p.JoinOffset = kJoin[c.Comb][0];
    p.JoinLength = kJoin[c.Comb][1];
    p.JoinFactor = kFactor[c.Comb];
  }
  static constexpr float kSpeed[3][2] = {{180, 18}, {100, 10}, {60, 6}};
  if (c.Speed >= 0 && c.Speed < 3) {
    p.PortaWidth = kSpeed[c.Speed][0];
    p.PortaWidthStep = kSpeed[c.Speed][1];
  }
  // Places the transition around the note boundary: it ends there, is centred on it or starts
  // there. For a width of 100 the starts are -100, -50 and 0. The step scales alike, so the
  // placement holds as the width grows.
  auto timing = [&](int32_t index, float& start, float& step) {
    if (index == 0) {
      start = -p.PortaWidth;
      step = -p.PortaWidthStep;
    } else if (index == 1) {
      start = -p.PortaWidth / 2;
      step = -p.PortaWidthStep / 2;
    } else if (index == 2) {
      start = 0;
      step = 0;
    }
  };
  // This needs the width set from the speed above, since the start is derived from it.
  timing(c.RiseTiming, p.RiseStart, p.RiseStartStep);
  timing(c.FallTiming - 3, p.FallStart, p.FallStartStep);
  p.RiseCurve = c.UpSine;
  p.FallCurve = c.DownSine;
  p.RiseOn = c.Upper;
  p.FallOn = c.Down;
  // A shorter cycle is a faster vibrato, so 130 belongs to はやい.
  static constexpr float kCycle[4] = {130, 170, 222, 291};
  static constexpr float kDepth[4] = {10, 20, 50, 70};
  static constexpr float kLength[5] = {33, 50, 66, 75, 95};
  if (c.Velocity >= 0 && c.Velocity < 4) p.VibratoCycle = kCycle[c.Velocity];
  if (c.Depth >= 0 && c.Depth < 4) p.VibratoDepth = kDepth[c.Depth];
  if (c.Length >= 0 && c.Length < 5) p.VibratoLength = kLength[c.Length];
  p.PortaModulation = c.Modulation;
  p.Combine = c.AutoCombine;
  p.Vibrato = c.Vibrato;
  return p;
}

// The button is remembered for LabelClick; only button 1 begins a drag.
void OmakaseModel::LabelMouseDown(int32_t button, float y) {
  button_ = button;
  if (button == 1) {
    dragging_ = true;
    downY_ = y;
  }
}

int16_t OmakaseModel::LabelMouseMove(float y) {
  if (!dragging_) return Choices.Modulation;
  // Forgetting the button keeps a click that follows the drag from adding another 10.
  button_ = 0;
  // The result is only for display. The stored value stays as it was at the press, so each move is
  // measured from there: 150 upwards adds 10.
  return ClampModulation(RoundHalfEven(Choices.Modulation - (y - downY_) / 15.0));
}

void OmakaseModel::LabelMouseUp(float y) {
  if (!dragging_) return;
  // Stores the final value of the drag; without movement it equals the old one.
  const int16_t v = ClampModulation(RoundHalfEven(Choices.Modulation - (y - downY_) / 15.0));
  Choices.Modulation = v;
  dragging_ = false;
}

// Button 1 adds 10 and button 2 takes 10 away, within -100 to 200. After a drag neither applies.
void OmakaseModel::LabelClick() {
  int64_t v = Choices.Modulation;
  if (button_ == 1) v += 10;
  if (button_ == 2) v -= 10;
  Choices.Modulation = ClampModulation(v);
}

std::string OmakaseModel::ModulationCaption(const std::string& caption, int32_t value) {
  // Keeps the caption up to its first blank, so the old number is replaced rather than added to.
  std::string word = caption.substr(0, caption.find(' '));
  if (word.empty()) word = "ﾓｼﾞｭﾚｰｼｮﾝ";
  return word + " " + std::to_string(value);
}

std::vector<PreviewLine> PortamentoPreview(const OmakaseChoices& choices, bool rising, float w, float h) {
  OmakaseModel m;
  m.Choices = choices;
  const OmakaseParams p = m.Params();
  const float width = p.PortaWidth;
  const float start = rising ? p.RiseStart : p.FallStart;
  const bool curve = rising ? choices.UpSine : choices.DownSine;
  std::vector<PreviewLine> lines;
  const float x0 = w / 2;
  lines.push_back({x0, 0, x0, h, true});
  // One step stands for 4 ms and is drawn 15 wide. A width of 100 gives 25 steps, and a start of
  // -50 gives -12, as 12.5 rounds to the even number.
  const int64_t count = RoundHalfEven(BoundTime(width) / 4);
  const int64_t a = RoundHalfEven(BoundTime(start) / 4);
  float px = 0, py = rising ? 0.875f * h : 0.125f * h;
  const double pi = 4 * std::atan(1.0);
  for (int64_t i = 0; i <= count; ++i) {
    // A transition of no width is drawn as a jump.
    const double f = count <= 0 ? 2.0 : curve ? 1 - std::cos(i * pi / count) : 2.0 * i / count;
    const float y = static_cast<float>(rising ? 0.875 * h - f * 0.375 * h : 0.125 * h + f * 0.375 * h);
    const float x = x0 + static_cast<float>(a + i) * 15;
    lines.push_back({px, py, x, y, false});
    px = x;
    py = y;
  }
  // Holds the pitch reached out to the right edge.
  lines.push_back({px, py, w, py, false});
  return lines;
}

}  // namespace nesk
