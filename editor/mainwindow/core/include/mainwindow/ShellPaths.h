// What the editor hands the desktop to open: only an existing folder, or an
// existing text file (".txt") inside the program folder, the voice root or a
// registered voice bank. Never a program, never a command.
#pragma once
#include <string>

namespace nesk {

bool IsShellOpenablePath(const std::string& path);

class UiPort;
// Hands an existing file or folder to the desktop; one that is missing is
// named in a box instead, so that the command never passes in silence.
void OpenOrSayMissing(UiPort& ui, const std::string& path, bool folder);

}  // namespace nesk
