// The graphical entry editor's model (frmOtoEdit without its widgets): one
// row of the voice-set manager's list as its sample, pitch curve and five
// values, the view's scale and scroll, the marker handles and their drags,
// stepping through the list and the preview's resampler run.
//
// Positions and lengths are doubles in units of 1/44100 s whatever the
// sample's rate; geometry is in twips.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "songdata/FreqTableFile.h"
#include "songdata/SampleRead.h"

namespace nesk {

class VoiceSetManager;

inline constexpr double kUnitsPerSecond = 44100.0;
// The text of a row cell (leading number of ms) in units, and units back to
// whole milliseconds (floor(ms + 0.5)).
double MsTextToUnits(std::string_view text);
int64_t UnitsToWholeMs(double units);
std::string UnitsToMsText(double units);

enum OtoHandle : int { kHandleOffset = 0, kHandleConsonant, kHandleBlank, kHandlePreUtterance, kHandleOverlap };
inline constexpr int kHandleCount = 5;
// The tip texts of the handles (their tags).
extern const std::array<const char*, kHandleCount> kHandleTags;
inline constexpr double kHandleWidth = 135;
inline constexpr double kHandleHalf = 60;  // marker x = handle's left + 60

struct MarkerPositions {
  double o = 0, t = 0, u = 0, v = 0, p = 0, q = 0, start = 0;
};

class OtoEditorModel {
 public:
  explicit OtoEditorModel(VoiceSetManager& manager);

  std::string otoFolder, CacheDir;
  std::string SamplePath, EntryCaption;
  WaveInfo SampleInfo;
  std::vector<int16_t> WaveSamples;
  FrqHeader FrqInfo;
  std::vector<double> PitchCurve{0.0};
  double RateRatio = 1;
  double SampleLength = 0;
  double OffsetLen = 0, ConsonantLen = 0, BlankLen = 0, PreUtteranceLen = 0, OverlapLen = 0;
  bool ValuesChanged = false;
  int16_t DialogResult = -1;
  double ViewScale = 2.0;
  double ViewLeft = 0;
  double CentreY = 0;
  // Whether the loaded row's sample could be read: without it the view is
  // empty and neither drags nor the preview act on the row.
  bool SampleReady = false;

  // The drawing surface: inner size and the scroll bar's height (twips).
  double InnerWidth = 10000, InnerHeight = 2700, ScrollBarHeight = 255;
  // The scroll bar.
  int32_t ScrollValue = 0, ScrollMax = 0, ScrollLargeChange = 1;

  // ShowDialog's preparation: false (and nothing loaded) without a selected
  // row in the manager's list.
  bool Open(const std::string& folder, const std::string& cacheDir);
  // Loads the manager list's selected row.
  void LoadSample();
  // The five values into the selected row's cells (whole ms).
  void StoreValues();
  // After a drag: the values to the row, the manager told, the cache cleared.
  void SaveValues();
  // Loads the selected row again and recomputes the scroll range.
  void UpdateForm();

  void Resize(double innerWidth, double innerHeight, double scrollBarHeight);
  void RecomputeScroll();
  void SetScrollValue(int32_t value);
  bool ZoomIn();
  bool ZoomOut();
  // Scrolls so the offset marker stands 10 steps from the left edge; with
  // onlyWhenInRange, not at all when that value passes the maximum.
  void ScrollToOffset(bool onlyWhenInRange = false);
  // "↑" and "↓".
  void StepUp();
  void StepDown();

  double X(double p) const { return p / ViewScale - ViewLeft; }
  MarkerPositions Markers() const;
  double MarkerX(int handle) const;
  // The handle's box: left, top, height.
  double HandleLeft(int handle) const { return MarkerX(handle) - kHandleHalf; }
  double HandleTop(int handle) const;
  double HandleHeight(int handle) const;

  // The value a handle would give at a left edge (limits applied), without
  // storing it.
  double HandleValue(int handle, double handleLeft, bool shiftOnly) const;
  // The tip's text for a value: the tag, a blank, whole ms and "ms".
  static std::string TipText(int handle, double value);
  // Finishes a drag at the handle's final left edge: stores the value and
  // saves the values to the row. Nothing happens without a readable sample.
  void ReleaseHandle(int handle, double handleLeft, bool shiftOnly);

  // The preview: the play length (units), and the resampler's argument
  // vector (empty when there is nothing to play).
  double PlayLength() const;
  std::vector<std::string> PreviewArguments(const std::string& resampler, const std::string& previewPath) const;

 private:
  VoiceSetManager& manager_;
};

}  // namespace nesk
