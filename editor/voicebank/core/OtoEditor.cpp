// The graphical entry editor's model: loading a row's sample, the view's
// geometry, the handles' values and the preview's arguments.
#include "voicebank/OtoEditor.h"

#include <algorithm>
#include <cmath>

#include "platform/numfmt.h"
#include "platform/paths.h"
#include "render/RenderCache.h"
#include "songdata/OtoEntries.h"
#include "voicebank/VoiceSetManager.h"

namespace nesk {

// In the order of the handle numbers, since TipText uses the handle as index.
const std::array<const char*, kHandleCount> kHandleTags = {
    "左ブランク(Top of Data)", "固定範囲", "右ブランク(End of Data)", "先行発声(Top of Note)", "Overlap"};

// The model keeps lengths in units, kUnitsPerSecond to a second, while the row's cells hold
// milliseconds as text.
double MsTextToUnits(std::string_view text) { return Val(text) * 0.001 * kUnitsPerSecond; }

// Halves go upwards for negative values too: 2.5 ms gives 3 and -2.5 ms gives -2. Blank and
// overlap can be negative.
int64_t UnitsToWholeMs(double units) { return Floor(units * 1000.0 / kUnitsPerSecond + 0.5); }

std::string UnitsToMsText(double units) { return std::to_string(UnitsToWholeMs(units)); }

OtoEditorModel::OtoEditorModel(VoiceSetManager& manager) : manager_(manager) {}

// Needs a selected row and changes nothing without one. The scroll range is not worked out here;
// Resize and UpdateForm do that.
bool OtoEditorModel::Open(const std::string& folder, const std::string& cacheDir) {
  if (manager_.SelectedIndex() < 0) return false;
  otoFolder = folder;
  CacheDir = cacheDir;
  ViewLeft = 0;
  ViewScale = 2.0;
  DialogResult = -1;
  ValuesChanged = false;
  LoadSample();
  return true;
}

// Takes the row's values first, then empties the view, and only then tries the sample. SampleReady
// is set as the last step, so a missing file, a read error or an unusable header leaves it false,
// and with it SaveValues, ReleaseHandle and PreviewArguments do nothing.
void OtoEditorModel::LoadSample() {
  const int32_t i = manager_.SelectedIndex();
  if (i < 0) return;
  const ManagerRow& row = manager_.Row(i);
  if (row.name().empty()) return;
  // A row outside the bank keeps an empty path: nothing is read from or
  // cached beside its sample.
  SamplePath = IsUsableSampleName(row.name()) ? otoFolder + "\\" + row.name() : std::string();

  // The row's own values, whatever becomes of its sample.
  OffsetLen = MsTextToUnits(row.Cells[kColOffset]);
  ConsonantLen = MsTextToUnits(row.Cells[kColConsonant]);
  BlankLen = MsTextToUnits(row.Cells[kColBlank]);
  PreUtteranceLen = MsTextToUnits(row.Cells[kColPreUtterance]);
  OverlapLen = MsTextToUnits(row.Cells[kColOverlap]);
  ValuesChanged = false;

  // A missing or unreadable sample leaves an empty view, never the previous
  // sample's data under this row's values.
  SampleReady = false;
  SampleInfo = WaveInfo{};
  WaveSamples.clear();
  // One zero stands for the whole curve when the sample has no readable table.
  PitchCurve.assign(1, 0.0);
  SampleLength = 0;
  RateRatio = 1;
  if (!FileExists(SamplePath)) {
    EntryCaption.clear();
    return;
  }
  EntryCaption = FileNamePart(row.name());
  if (!row.Cells[kColAlias].empty()) EntryCaption += " \"" + row.Cells[kColAlias] + "\"";
  try {
    ReadWaveFile(SampleInfo, WaveSamples, SamplePath);
  } catch (const SampleReadError&) {
    WaveSamples.clear();
    return;
  }
  if (SampleInfo.sampleRate <= 0 || SampleInfo.blockAlign <= 0 || WaveSamples.empty()) {
    WaveSamples.clear();
    return;
  }
  std::vector<double> table;
  if (ReadFrqFile(FrqInfo, table, SamplePath)) {
    PitchCurve.assign(static_cast<size_t>(FrqInfo.length), 0.0);
    for (size_t f = 0; f < PitchCurve.size() && 2 * f < table.size(); ++f) {
      const double freq = table[2 * f];
      // Pitch in octaves from the table's average: 440 against an average of 220 gives 1, 110
      // gives -1. Frames without pitch, or a table without a positive average, give 0, which also
      // keeps the logarithm within its range.
      PitchCurve[f] = (freq == 55.0 || freq <= 0 || FrqInfo.freq_avg <= 0) ? 0.0 : std::log2(freq / FrqInfo.freq_avg);
    }
  }
  // Turns sample frames into units, so lengths are independent of the sample rate. 88200 bytes
  // with a block of 2 are 44100 frames, which at 44100 Hz make exactly kUnitsPerSecond units.
  RateRatio = kUnitsPerSecond / SampleInfo.sampleRate;
  SampleLength = static_cast<double>(static_cast<uint32_t>(SampleInfo.dataSize)) / SampleInfo.blockAlign * RateRatio;
  SampleReady = true;
}

// Writes the values back in whole milliseconds, so fractions of a millisecond from a dragged
// handle do not reach the row.
void OtoEditorModel::StoreValues() {
  const int32_t i = manager_.SelectedIndex();
  if (i < 0) return;
  ManagerRow& row = manager_.Row(i);
  row.Cells[kColOffset] = UnitsToMsText(OffsetLen);
  row.Cells[kColConsonant] = UnitsToMsText(ConsonantLen);
  row.Cells[kColBlank] = UnitsToMsText(BlankLen);
  row.Cells[kColPreUtterance] = UnitsToMsText(PreUtteranceLen);
  row.Cells[kColOverlap] = UnitsToMsText(OverlapLen);
}

// Does nothing while the sample is not ready, so a row whose sample could not be read keeps its
// cells. The cells are written before the parameter display and the listener are told, and the
// sample's cached renders go because they were made with the old values.
void OtoEditorModel::SaveValues() {
  const int32_t i = manager_.SelectedIndex();
  if (!ValuesChanged || !SampleReady || i < 0) return;
  StoreValues();
  manager_.Modified = true;
  manager_.ShowParams();
  DeleteSampleCache(CacheDir, RowCacheSample(manager_.Row(i).name()));
  if (manager_.OnRowsChanged) manager_.OnRowsChanged(i);
}

void OtoEditorModel::UpdateForm() {
  LoadSample();
  RecomputeScroll();
}

void OtoEditorModel::Resize(double innerWidth, double innerHeight, double scrollBarHeight) {
  InnerWidth = innerWidth;
  InnerHeight = innerHeight;
  ScrollBarHeight = scrollBarHeight;
  CentreY = (InnerHeight - ScrollBarHeight) / 2;
  RecomputeScroll();
}

// Dividing units by ViewScale gives screen lengths, and one scroll step is 60 of them. A sample of
// 44100 at scale 2 in a width of 9000 gives (25357.5 - 9000) / 60, rounded to 273, and a large
// step of 75, half the window. The old position is set again at the end so that it is clamped to
// the new range.
void OtoEditorModel::RecomputeScroll() {
  const double w = (SampleLength + 6615) / ViewScale;
  if (w > InnerWidth) {
    ScrollMax = static_cast<int32_t>(std::min<int64_t>(32767, RoundHalfEven((w - InnerWidth) / 60)));
    ScrollLargeChange = static_cast<int32_t>(std::max<int64_t>(1, RoundHalfEven(InnerWidth / 120)));
  } else {
    ScrollMax = 0;
  }
  SetScrollValue(ScrollValue);
}

void OtoEditorModel::SetScrollValue(int32_t value) {
  ScrollValue = std::clamp(value, 0, ScrollMax);
  // Position 0 starts 4410 units before the sample, which at scale 2 leaves 2205 of empty space on
  // the left.
  ViewLeft = ScrollValue * 60.0 - 4410.0 / ViewScale;
}

// A smaller scale shows more detail. The steps run 8, 7 and so on to 1, then 0.5 and 0.25, where
// it stops; ZoomOut takes the same steps back.
bool OtoEditorModel::ZoomIn() {
  if (!(ViewScale > 0.25)) return false;
  ViewScale = ViewScale > 1 ? ViewScale - 1 : ViewScale / 2;
  RecomputeScroll();
  return true;
}

bool OtoEditorModel::ZoomOut() {
  if (!(ViewScale < 8)) return false;
  ViewScale = ViewScale >= 1 ? ViewScale + 1 : ViewScale * 2;
  RecomputeScroll();
  return true;
}

void OtoEditorModel::ScrollToOffset(bool onlyWhenInRange) {
  // Ten steps less than the offset's own position, which puts the offset marker 600 from the left
  // edge unless the range ends first.
  const int64_t v = RoundHalfEven(std::max(0.0, (OffsetLen + 4410) / ViewScale / 60 - 10));
  // Leaves the view where it is instead of clamping to the end.
  if (onlyWhenInRange && v > ScrollMax) return;
  SetScrollValue(static_cast<int32_t>(std::min<int64_t>(v, ScrollMax)));
}

// On the first row the selection stays, but the row is loaded again. The row must be selected
// before UpdateForm, and UpdateForm must run before ScrollToOffset, which uses the new offset and
// scroll range.
void OtoEditorModel::StepUp() {
  const int32_t i = manager_.SelectedIndex();
  if (i >= 1) manager_.SelectRow(i - 1);
  manager_.ShowParams();
  UpdateForm();
  ScrollToOffset();
}

void OtoEditorModel::StepDown() {
  const int32_t i = manager_.SelectedIndex();
  if (i >= 0 && i + 1 < manager_.RowCount()) manager_.SelectRow(i + 1);
  manager_.ShowParams();
  UpdateForm();
  ScrollToOffset();
}

MarkerPositions OtoEditorModel::Markers() const {
  MarkerPositions m;
  m.start = X(0);
  m.o = X(OffsetLen);
  m.t = m.o + ConsonantLen / ViewScale;
  m.u = X(SampleLength);
  // The sign of the blank picks its origin: zero or more counts back from the sample's end, a
  // negative value counts forward from the offset. At scale 2, 2000 lies 1000 left of the end and
  // -2000 lies 1000 right of the offset.
  m.v = BlankLen >= 0 ? m.u - BlankLen / ViewScale : m.o - BlankLen / ViewScale;
  m.p = m.o + PreUtteranceLen / ViewScale;
  m.q = m.o + OverlapLen / ViewScale;
  return m;
}

double OtoEditorModel::MarkerX(int handle) const {
  const MarkerPositions m = Markers();
  switch (handle) {
    case kHandleOffset: return m.o;
    case kHandleConsonant: return m.t;
    case kHandleBlank: return m.v;
    case kHandlePreUtterance: return m.p;
    default: return m.q;
  }
}

double OtoEditorModel::HandleTop(int handle) const {
  if (handle == kHandlePreUtterance) return 0.25 * InnerHeight;
  if (handle == kHandleOverlap) return 0.2 * InnerHeight;
  return 0;
}

double OtoEditorModel::HandleHeight(int handle) const {
  if (handle == kHandlePreUtterance) return 0.5 * InnerHeight;
  if (handle == kHandleOverlap) return 0.6 * InnerHeight;
  return InnerHeight;
}

// The reverse of Markers: the handle's middle is turned back into a position p in units, then into
// a length from the handle's origin, with limits applied. The model itself is not changed.
double OtoEditorModel::HandleValue(int handle, double handleLeft, bool shiftOnly) const {
  const double p = (handleLeft + kHandleHalf + ViewLeft) * ViewScale;
  double v = 0;
  switch (handle) {
    case kHandleOffset:
      v = std::max(p, 0.0);
      break;
    case kHandleConsonant:
      v = std::max(p - OffsetLen, 0.0);
      break;
    case kHandleBlank:
      if (shiftOnly) {
        // With shiftOnly the blank is stored as a negative distance from the offset, ending at the
        // sample's end at the latest. Offset 4000 and p 10000 give -6000.
        v = std::min(OffsetLen - p, 0.0);
        if (p > SampleLength) v = OffsetLen - SampleLength;
      } else {
        v = std::max(SampleLength - p, 0.0);
        // Counted from the end, the blank may reach back as far as the end of the consonant part.
        v = std::min(v, SampleLength - ConsonantLen - OffsetLen);
      }
      break;
    case kHandlePreUtterance:
      v = std::max(p - OffsetLen, 0.0);
      v = std::min(v, SampleLength - OffsetLen - BlankLen);
      break;
    default:
      // Unlike the pre-utterance, the overlap has no lower limit, so it may be negative and lie
      // left of the offset.
      v = std::min(p - OffsetLen, SampleLength - OffsetLen - BlankLen);
      break;
  }
  return v;
}

std::string OtoEditorModel::TipText(int handle, double value) {
  return std::string(kHandleTags[static_cast<size_t>(handle)]) + " " + std::to_string(UnitsToWholeMs(value)) + "ms";
}

// Letting go of a handle stores the value in the row at once, through SaveValues.
void OtoEditorModel::ReleaseHandle(int handle, double handleLeft, bool shiftOnly) {
  if (!SampleReady) return;
  const double v = HandleValue(handle, handleLeft, shiftOnly);
  switch (handle) {
    case kHandleOffset: OffsetLen = v; break;
    case kHandleConsonant: ConsonantLen = v; break;
    case kHandleBlank: BlankLen = v; break;
    case kHandlePreUtterance: PreUtteranceLen = v; break;
    default: OverlapLen = v; break;
  }
  ValuesChanged = true;
  SaveValues();
}

// A negative blank is itself the length to play from the offset. Otherwise offset and blank are
// taken off the sample: 44100 with offset 4100 and blank 10000 leaves 30000.
double OtoEditorModel::PlayLength() const {
  return BlankLen < 0 ? -BlankLen : SampleLength - OffsetLen - BlankLen;
}

std::vector<std::string> OtoEditorModel::PreviewArguments(const std::string& resampler,
                                                          const std::string& previewPath) const {
  // An empty list means there is nothing to play, as when offset and blank together use up the
  // sample.
  if (!SampleReady || manager_.SelectedIndex() < 0 || !(PlayLength() > 0)) return {};
  return {resampler, SamplePath, previewPath, "100", "100", "N",
          std::to_string(UnitsToWholeMs(OffsetLen)), std::to_string(UnitsToWholeMs(PlayLength()))};
}

}  // namespace nesk
