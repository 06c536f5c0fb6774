// One plug-in run: the notes go to the plug-in in a temporary exchange file,
// the plug-in may rewrite it, and the editor reads it back. The exchange file
// lives in the per-instance temporary folder only for the run; its text is in
// the ANSI code page.
#pragma once
#include <string>
#include <string_view>

#include "services/WaitProcess.h"

namespace nesk {

// Writes text (no line end added) into a new file "tmp*.tmp" in tempDir and
// returns its full native path. Throws std::runtime_error when the file
// cannot be made.
std::string WriteTempText(std::string_view tempDir, std::string_view text);

// The file's lines, each followed by CR LF ("" for an empty file). A line ends
// at CR LF, LF or CR. Throws std::runtime_error when the file cannot be read.
std::string ReadWholeText(std::string& path);

// Runs a plug-in that asks to be started through the shell: the program
// (surrounding quotes removed) gets the exchange file's path, unquoted, as its
// parameters, in our working folder; `folder` is not used. Waits in 100 ms
// slices, letting events through, until the plug-in ends or AbortRequested is
// non-zero. Returns the text the plug-in left in the file when it differs from
// exchangeText, else "" ("" too when the run was abandoned; the plug-in then
// goes on running). Throws std::runtime_error when the exchange file is gone
// after the plug-in ended.
std::string ShellExecuteAndExchange(std::string& programPath, std::string_view exchangeText,
                                    std::string& folder, std::string_view tempDir, WaitEvents& events);

// The usual plug-in run: as above, but the program path is put in double
// quotes unless it begins with one (programPath receives that form), the
// exchange file's path is passed in double quotes, the plug-in runs in
// `folder` and its standard input, output and error are the null device.
std::string CreateProcessAndExchange(std::string& programPath, std::string_view exchangeText,
                                     std::string& folder, std::string_view tempDir, WaitEvents& events);

}  // namespace nesk
