// The progress callback handed to the resampler library with every call of
// the direct render's library route. The library calls it only while it
// builds a sample's frequency table: kind 1 when a build starts (value = the
// number of steps), kind 0 as steps are done (value = steps so far). It shows
// the progress panel when it is not shown yet, reports "周波数表(NN%)", lets
// window events through and answers AbortRequested: a non-zero answer makes
// the library abandon the table and fail the note.
#pragma once
#include <cstdint>
#include <string>

namespace nesk {

class RenderHost;

inline constexpr int32_t kProgressStep = 0;
inline constexpr int32_t kProgressStart = 1;

// The callback type of the resampler library's exec.
using ProgressCallback = int32_t (*)(int32_t kind, int32_t value);

// Never throws: whatever goes wrong inside is ignored.
int32_t FreqTableProgress(int32_t kind, int32_t value);

// The host the callback reports to (null: it only answers AbortRequested).
void SetFreqTableProgressHost(RenderHost* host);
RenderHost* FreqTableProgressHost();

// The total of the table being built (the value of the last start call).
int32_t FreqTableProgressTotal();

// "周波数表(" + value / total as a whole percentage + "%)"; "" when total is 0.
std::string FreqTableLabel(int32_t value, int32_t total);

}  // namespace nesk
