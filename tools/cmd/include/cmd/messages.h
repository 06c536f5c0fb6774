// The interpreter's notes on lines that found what they asked for already
// done, as it writes them on its error stream: del with nothing to delete,
// mkdir of a folder that is there. A render batch deletes an output that may
// be missing and makes a cache folder that may exist, so the editor leaves
// these notes out of the error lines it shows; both take the words from
// here.
#pragma once
#include <string_view>

namespace nesk::cmd {

// "Could Not Find <path>"
inline constexpr std::string_view kCouldNotFind = "Could Not Find ";
// "A subdirectory or file <path> already exists."
inline constexpr std::string_view kAlreadyExistsHead = "A subdirectory or file ";
inline constexpr std::string_view kAlreadyExistsTail = " already exists.";

// The environment variable in which the editor names the file where the
// interpreter records the lines whose programs failed (failed_lines.h).
inline constexpr const char* kFailedLinesVariable = "NESK_CMD_FAILED_LINES";
// The batch variable that names the resampler: the record counts its line
// as failed when the output file it names is missing afterwards.
inline constexpr const char* kResamplerVariable = "resamp";

}  // namespace nesk::cmd
