// The file-system boundary. Texts keep the backslash wherever the program
// writes one (project files, batch files, oto.ini sample names); every call
// that touches the file system goes through NativePath, which turns each
// backslash into "/".
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

// The native form of a path text: every backslash becomes "/", and a byte
// kept from a CP932 text is the byte itself again.
std::string NativePath(std::string_view path);
std::filesystem::path FsPath(std::string_view path);

// The folder of the running program (the portable program folder, where
// setting.ini, res, plugins, voice and settings live). Tests may set it.
const std::string& ProgramFolder();
void SetProgramFolder(std::string folder);

bool FileExists(std::string_view path);       // a regular file (or a link to one)
bool DirectoryExists(std::string_view path);  // a folder
bool PathExists(std::string_view path);       // anything
// Reads a whole file as bytes; false when it cannot be opened or read.
bool ReadWholeFile(std::string_view path, std::string& bytes);
// File size in bytes, or -1.
int64_t FileSize(std::string_view path);
// Deletes a file; false when it did not exist or could not be deleted.
bool DeleteFile(std::string_view path);
// Creates one folder (not its parents); false on any error, an existing folder included.
bool MakeDirectory(std::string_view path);

// The last part of a path text, after the last "\" or "/".
std::string FileNamePart(std::string_view path);
// Everything before the last "\" or "/" (empty when there is none).
std::string FolderPart(std::string_view path);
// Everything up to and including the last "\" or "/" (empty when there is none).
std::string FolderWithSeparator(std::string_view path);
// The last part of a path text without its extension (from its last "." on).
std::string BaseNameWithoutExtension(std::string_view path);
// The extension of the last part of a path text, with its "." ("" when none).
std::string ExtensionPart(std::string_view path);
// A path as the program finds it: a relative one is taken against the
// program folder; the result is native.
std::string ResolveAgainstProgramFolder(std::string_view path);
// Whether a path text is absolute ("/...", "\...", or a drive letter "C:").
bool IsAbsolutePath(std::string_view path);
// Whether a relative path text stays inside the folder it is relative to:
// not absolute, no drive letter, no ".." part.
bool IsContainedRelativePath(std::string_view path);

}  // namespace nesk
