// Starting outside programs from the editor: the resampler and the wave tool
// of the direct render, the default-voice generator, batch files, previews.
// A command line is one text, as the render code builds it; it is split into
// an argument vector by the Windows quoting rules, and the program it names is
// started directly, never through a shell. A batch file (".bat" or ".cmd")
// runs under our command interpreter, named by ComSpec.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nesk {

// A program that could not be started; what() describes why.
class ProcessStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The command interpreter: the value of ComSpec in our environment (the name
// in any letter case) when it is not empty, else ProgramFolder() +
// "/nesk-cmd". Programs we start get ComSpec set to this when our
// environment has none.
std::string ComSpecPath();

// The editor is a windowed program: what it, and the programs and libraries
// it runs, print for a console reaches its terminal only when the user asks
// for it with NESK_CONSOLE set to a non-empty value. ConsoleWanted() tells
// whether that is so (read each time).
bool ConsoleWanted();
// Unless ConsoleWanted(), points our standard output and error at the null
// device, so that what the libraries we load print goes nowhere, and so does
// that of every program we start.
void QuietConsoleUnlessWanted();

// Starts a command line and returns the process id; throws ProcessStartError.
// The first token (quoted when it holds blanks) names the program, found
// beside the editor first, then on PATH. The arguments reach the program in
// the ANSI code page (UTF-8 when a text does not fit it: ToProcessText). The interpreter (a batch file named first, or the
// interpreter itself followed by "/c") receives the rest of the command line
// as one text, exactly as written. windowStyle (1 normal, 2 minimised, 10
// default) has no meaning here and is ignored. workingFolder empty: ours.
// With nullStdHandles the program's standard input, output and error are the
// null device.
int32_t StartCommandLine(std::string_view commandLine, int16_t windowStyle,
                         std::string_view workingFolder = {}, bool nullStdHandles = false);

// Starts a command line and blocks until the process ends (no events are let
// through). Throws ProcessStartError when it cannot be started.
void RunAndWait(std::string_view commandLine, int16_t& windowStyle);

// The short form of an existing path: here every path is its own short form,
// so the path itself when it exists, else "".
std::string GetShortPath(std::string& path);

}  // namespace nesk
