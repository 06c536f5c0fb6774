// What the editor hands the desktop to open: only an existing folder, or an
// existing text file (".txt") inside the program folder, the voice root or a
// registered voice bank. Never a program, never a command.
#pragma once
#include <string>

namespace nesk {

bool IsShellOpenablePath(const std::string& path);

}  // namespace nesk
