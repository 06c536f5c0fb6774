// The lines a job prints on its standard error while it plans a note: the
// fixed part's lengths, the length asked for, the velocity, the used part's
// size, the stretch, and the used part's length against the output's. Each
// begins with one of these heads; they tell of no failure, so a host that
// shows a tool's complaints leaves them out.
#pragma once
#include <string_view>

namespace resampler {

inline constexpr char kFixedPrint[] = "fixed:";
inline constexpr char kRequiredPrint[] = "value=";
inline constexpr char kVelocityPrint[] = "velocity=";
inline constexpr char kUsedSizePrint[] = "ssize=";
inline constexpr char kStretchPrint[] = "tempo=";
inline constexpr char kLengthsPrint[] = "\xE9\x95\xB7\xE3\x81\x95 ";  // 長さ

inline constexpr std::string_view kProgressPrintHeads[] = {kFixedPrint,    kRequiredPrint, kVelocityPrint,
                                                           kUsedSizePrint, kStretchPrint,  kLengthsPrint};

}  // namespace resampler
