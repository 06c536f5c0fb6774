// The folders and files of a project as its project file stores them, and
// back. A project file keeps them short so that it moves between machines and
// installations: the voice folder below the home folder, below the voice
// root, below the program folder, or as the name of the one installed bank
// that lives there; tools relative to the program folder; the cache folder
// and the output file relative to the project file's folder. Pure text work,
// without the window: the places the forms are measured from come in.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "services/MainWindowServices.h"
#include "songdata/ProjectFile.h"

namespace nesk {

// What the stored forms are measured from.
struct ProjectPlaces {
  std::string ProgramFolder;
  std::string VoiceRoot;   // ends with its separator
  std::string HomeFolder;  // the user's home folder (HOME); empty: none
  std::vector<std::string> VoiceBanks;  // "name<TAB>folder<TAB>..." records
};
// This process's places: the program folder, the voice root, the
// environment's home folder and the installed banks.
ProjectPlaces CurrentProjectPlaces();

// A stored path that names its own place: absolute here ("/..."), a network
// path ("\\..."), or one that holds a drive ("C:\...").
bool IsFullStoredPath(std::string_view path);

// A path that comes in from outside (the command line, a dropped file, a file
// dialog's answer, a recent-files entry) in the form the window keeps: a
// relative one is taken against the current folder, so that the project's
// cache and output, which are found from the project file's folder, lie
// beside the file. Its "." parts go; an absolute path stays as written and an
// empty one stays empty.
std::string AbsoluteEnteredPath(std::string_view path);

// One field of a voice-bank list record "name<TAB>folder<TAB>..." (empty when
// missing).
std::string BankField(const std::string& record, size_t field);

// The render cache folder of a project file: its folder, its file name
// without extension and without "^", then ".cache" ("C:\\a.b\\s^1.nks" gives
// "C:\\a.b\\s1.cache"; "song" gives "song.cache").
std::string SavedCacheDir(std::string_view projectPath);

// What a project file written at projectPath stores, and the cache folder
// the project takes from that name.
// The project's name, folders, tools, flags and tempo as project-file
// settings, the paths as they stand (not shortened); Mode2 is left off.
ProjectSettings ProjectFileSettings(const ProjectState& project);

struct StoredProjectPaths {
  std::string VoiceDir;
  std::string OutFile;
  std::string CacheDir;
  std::string Tool1;
  std::string Tool2;
  std::string FullCacheDir;  // the project's CacheDir after the save
};
StoredProjectPaths ShortProjectPaths(std::string_view projectPath, const ProjectState& project,
                                     const ProjectPlaces& places);

// The folder a stored voice folder names: "*name" the installed bank of that
// name (the bare name when there is none), "%HOME%..." the home folder,
// "%VOICE%..." the voice root, a relative path the program folder; anything
// else as it stands. Empty stays empty.
std::string ExpandStoredVoiceDir(const std::string& stored, const ProjectPlaces& places);

// The name the Save dialog proposes: the project file without the extension
// of its file name, or the project's name when it has no file.
std::string ProposedSaveName(std::string_view projectPath, std::string_view projectName);

// How a save writes a project of this path. Only a ".nks" path is written
// again; a project never saved, or read from an older project, a render
// batch or a file of another name, asks for a project file's name, so a
// save never writes a render batch in a project's place.
enum class SaveRoute {
  AskName,      // Save As
  ProjectFile,  // ".nks"
};
SaveRoute SaveRouteOf(std::string_view projectPath);

}  // namespace nesk
