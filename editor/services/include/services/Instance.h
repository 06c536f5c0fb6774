// The instance number of a running editor, its private temporary folder
// TempDir, the read-me marker and file digests.
//
// The instance counter is a 1024-byte block shared by the editors of one
// user: a 16-bit little-endian length L, then L bytes "EXEC_COUNT=<n>".
// Every editor holds the block from GetInstanceNumber to CloseInstanceMap;
// while at least one does, the count only grows, and once none does the next
// editor starts at 1 again. Updates are serialised between processes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace nesk {

inline constexpr size_t kInstanceBlockSize = 1024;

// Takes the next instance number (1 for the first editor while no other holds
// the block) and keeps holding the block. 0 when the block cannot be opened
// (or belongs to someone else).
int32_t GetInstanceNumber();
// Lets go of this editor's hold on the block (the count is not lowered).
void CloseInstanceMap();
// The name of the block: "/NESK File Map." and the user id, a POSIX
// shared-memory object readable by its owner only. Tests may use another.
std::string InstanceMapName();
void SetInstanceMapName(std::string name);

// The folder the per-instance folders are made in: the environment variable
// TEMP, else TMPDIR, else /tmp.
std::string TempBaseFolder();
// The per-instance folder text for number n: "<base>\nesk<n>", the base
// being the environment variable TEMP, else TMPDIR, else /tmp (never the
// program folder, which need not be writable). An n below 1 (no instance
// number) gives "<base>\nesk0-<process id>".
std::string FormTempDir(int32_t n);
// The process-wide TempDir.
const std::string& TempDir();
void SetTempDir(std::string dir);
// Makes the folder `native` (a path of this system) private to this user:
// creates it with mode 0700, or takes an existing folder of this user's and
// makes it 0700. A link, a file or another user's folder at that place is not
// taken. False when there is no such folder; error (when given) then gets
// errno (EEXIST for a place taken by something else), else 0.
bool MakePrivateFolder(const std::string& native, int* error = nullptr);
// Forms TempDir for n and creates the folder with mode 0700. An existing
// folder of this user is reused (and made private); a link, a file or another
// user's folder at that place is not used: a fresh private folder beside it
// ("<name>.XXXXXX") is made instead. Returns TempDir; when no folder could be
// made, error (when given) gets the system's reason, else it is emptied.
const std::string& InitTempDir(int32_t n, std::string* error = nullptr);
// Removes TempDir when it is empty (the files made there are deleted first by
// their owners).
bool RemoveTempDir();
// When XDG_RUNTIME_DIR is unset or empty, names in it a folder private to
// this user, "<base>/runtime-<user id>" in the folder of TempBaseFolder, made
// when missing: the window system's libraries and the programs the editor
// starts look there for their sockets and would otherwise complain or make
// one of their own. Left unset when no such folder can be had.
void ProvideRuntimeFolder();

// The marker the file "$read" of an installation holds.
extern const char* const kReadmeMarker;
// True when the read-me is to be shown: "$read" in the folder is missing or
// its first line is not kReadmeMarker; the marker is then written.
bool CheckReadmeMarker(std::string_view folder);

// The MD5 digest of a file as 32 lower-case hexadecimal digits; 32 "-" when
// the file cannot be read.
std::string FileMD5(std::string_view path);

}  // namespace nesk
