// The places and checks of start-up that do not need the window: the
// default voice bank's folder, the default-voice generator and its expected
// digest, and the cache folders the editor derives from a project's path.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

// The generator program in the program folder (it writes the default bank
// into the bank's folder, which holds only the bank), and the file in the
// program folder that holds its expected MD5 digest (32 lower-case
// hexadecimal digits on the first line). The build writes that file for the
// generator it installs.
inline constexpr std::string_view kGeneratorProgram = "voxmake";
inline constexpr std::string_view kGeneratorDigestFile = "voxmake.md5";

// The program's read-me: readme.txt in the program folder.
std::string ReadmePath();
// The program folder followed by "\voice\mevo".
std::string DefaultBankFolder();
std::string GeneratorDigestFile();
// True only when the generator exists in the folder and its digest equals
// the expected one.
bool CheckVoiceGenerator(const std::string& folder);

// The cache folders a project path gives: the project file's
// (SavedCacheDir) and a render batch's (the path and ".cache").
std::vector<std::string> DerivedCacheFolders(const std::string& projectPath);

}  // namespace nesk
