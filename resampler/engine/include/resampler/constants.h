#pragma once
// Numeric constants of the resampler engine, gathered in one place.

#include <cstdint>

namespace resampler {

// Output and framing.
inline constexpr int32_t kOutputRate = 44100;       // every output is written at this rate
inline constexpr int32_t kFrameSize = 256;          // samples per frequency-table frame
inline constexpr int32_t kExtraFrames = 3072;       // zero frames the job asks the readers to add
inline constexpr int32_t kLargestWindow = 3072;     // largest analysis window of the pitch grid

// Pitch grid: 901 steps of ten cents from scale_base / 8.
inline constexpr int32_t kGridSteps = 901;
inline constexpr int32_t kLastGridStep = kGridSteps - 1;
inline constexpr double kDefaultScaleBase = 440.0;
inline constexpr double kLowestNoteHz = 55.0;       // note names below the grid, and the "unvoiced" mark
inline constexpr double kInvFiftyFive = 0.01818181818181818;
inline constexpr double kWindowAtLowest = 2048.0;   // analysis window at 55 Hz

// Equaliser: one gain per bin of the formant filter's 1024-point transform.
inline constexpr int32_t kEqGains = 512;

// Formant filter: its frames, and the bounds of its smoothing and raising.
inline constexpr int32_t kFilterSize = 1024;        // points of a frame's transform
inline constexpr int32_t kFilterHop = 512;
inline constexpr int32_t kMostPeriodFrames = 16;    // most frames on either side a period's averaging takes
// The correction is smoothed where the note's harmonics lie closer than 4
// bins, fully below 1 bin, over up to 10 bins on either side; below the
// sample that reach widens by the octaves under it, at most two.
inline constexpr double kSmoothedBelow = 4.0;
inline constexpr double kFullySmoothedBelow = 1.0;
inline constexpr int32_t kCorrectionReach = 10;
inline constexpr double kMostWideningOctaves = 2.0;
inline constexpr double kMostRaiseBelowSample = 31.622776601683793;  // 10^(30 / 20): 30 dB
inline constexpr double kLogFloor = 1e-12;          // least magnitude taken into a logarithm

// Curves: one step is a 96th of a beat; 256 output samples without a tempo.
inline constexpr double kBeatFraction = 0.625;
inline constexpr int32_t kDefaultCurveStep = 256;

// Fundamental-frequency analysis.
// The pitch analysis takes pi and 2 pi to 15 digits.
inline constexpr double kAnalysisPi = 3.14159265358979;
inline constexpr double kAnalysisTwoPi = 6.28318530717958;
inline constexpr double kVoicedLowHz = 55.0;        // averaging range, exclusive at both ends
inline constexpr double kVoicedHighHz = 1000.0;
inline constexpr double kPeakThreshold = 0.2;       // share of the maximum a peak must pass
inline constexpr int32_t kPass1Range = 8;           // grid steps around the autocorrelation estimate
inline constexpr int32_t kPass2Range = 50;          // steps around the provisional average
inline constexpr int32_t kRepairRange = 30;         // steps around a repair centre
inline constexpr int32_t kAutocorrMaxPeaks = 32;
inline constexpr int32_t kMinLagDivisor = 1102;     // minimum lag = rate / 1102
inline constexpr double kOctaveMatchLimit = 50.0;
inline constexpr double kPeakChoiceLimit = 50.0;
inline constexpr int32_t kRefineCandidates = 257;
inline constexpr int32_t kRefineCentre = 128;
inline constexpr double kRefineLow = 0.9438743126817;    // a semitone below
inline constexpr double kRefineHigh = 1.0594630943593;   // a semitone above
inline constexpr int32_t kCompareLength = 1024;
inline constexpr double kLagTaper = 0.1;            // autocorrelation taper: 1 - 0.1 tau / 2n
inline constexpr double kAutocorrReach = 3.5;      // lags reach 3.5 periods of the lowest voiced pitch
inline constexpr double kPeriodMultipleTolerance = 0.03;  // a period n times another, within 3 %
inline constexpr double kVoicingFloor = 0.4;        // least correlation of a chosen period, share of r(0)
inline constexpr int32_t kFftRouteSize = 2048;
inline constexpr int32_t kFftRouteLowBin = 2;
inline constexpr int32_t kFftRouteHighBin = 44;

// Progress callback kinds.
inline constexpr int32_t PROGRESS_STEP = 0;
inline constexpr int32_t PROGRESS_START = 1;

}  // namespace resampler
