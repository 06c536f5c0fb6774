// The controls of the window that runs the batch frequency tables: each value
// is the control's objectName.
#pragma once

namespace nesk::freq_gen_run_names {

inline constexpr const char* kWindow = "frmFreqGenRun";  // the window itself
inline constexpr const char* kSampleLabel = "lblSample"; // the sample being analysed
inline constexpr const char* kProgressBar = "barRuns";   // the runs done
inline constexpr const char* kStopButton = "cmdStop";    // "中止"

}  // namespace nesk::freq_gen_run_names
