// What both render routes (the render batch and the direct render) settle
// before any note runs: the range of notes, the paths the tools are given,
// the cache folder and the output's default name, the helper batches an
// earlier batch render left, and the user's consent to the project's own
// tool programs.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/MainWindowServices.h"
#include "songdata/NoteSequence.h"

namespace nesk {

class RenderHost;

// A render that could not go on (a library or entry point that cannot be
// bound, a tool program that cannot be started, a range outside the song).
// The walk has ended without the join; what() describes why.
class RenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A render refused before a note runs, for a reason the user can mend: a
// path the tools would take as another path (bytes that are neither UTF-8
// nor, for a batch file, CP932, as a folder made on another system may
// have), a cache folder that is another user's link, a folder the system
// refuses the render's files in. what() is the message for the user.
class RenderPathError : public RenderError {
 public:
  using RenderError::RenderError;
};

// How a path is handed to the tools: as program arguments and library texts
// (CP932 where it holds the path, else the bytes as they are), or written
// into a batch file (CP932 only).
enum class ToolText { Arguments, BatchFile };

// What a render has settled before its first note.
struct RenderStart {
  bool AutoPitch = false;  // the roll's Mode2 check box was checked
  bool Nothing = false;    // the range is empty (first and last both -1)
  std::string CacheName;   // CacheFolderName
  std::string CacheFolder; // DirectCacheFolder
};

// The set-up every render shares, the batch writer's too: notes whether
// Mode2 is checked; for a range of notes (first and last both -1: nothing,
// and nothing more is done) equalises the song's arrays, refuses a range
// outside the song (RenderError), reloads the voice folder's prefix map,
// gives an empty output DefaultRenderOutput, and fixes the cache folder,
// refusing (RenderPathError) one that, with caching on, is a link this user
// may not follow (LinkNotFollowedAt).
RenderStart StartRender(RenderHost& host, NoteSequence& song, const ProjectState& project,
                        const std::string& base_path, int32_t first, int32_t last, std::string& output);

// The message for a note range outside a song of count notes.
std::string NotesOutsideText(int32_t first, int32_t last, int32_t count);

// The message for a link another user put in a shared folder, which a
// render does not follow.
std::string ForeignLinkText(const std::string& link);

// The message for a render that made no wave, with its reason ("" when none
// is known).
std::string RenderFailedText(const std::string& reason);

// Throws RenderPathError when the path would not reach a tool byte for byte.
void RequireToolPath(const std::string& path, ToolText how);

// The render's cache folder as a render batch names it, relative to its own
// folder: the project's CacheDir, else basePath's base name followed by
// ".cache".
std::string CacheFolderName(const std::string& cache_dir, const std::string& base_path);

// CacheFolderName as a path: a folder that is not absolute (no leading "/"
// or "\", no "\\" in it, no ":") is taken relative to basePath's folder.
std::string DirectCacheFolder(const std::string& cache_dir, const std::string& base_path);

// The output a render writes when none is given: basePath's base name (its
// file name without the last extension) followed by ".wav".
std::string DefaultRenderOutput(const std::string& base_path);

// Deletes the batch files (".bat" in any case) in the folder of path whose
// names begin with one of the prefixes.
void DeleteBatchesStartingWith(const std::string& path, const std::vector<std::string>& prefixes);

// Whether the project's own tool programs may run: true when they are the
// configured ones (Tool1Path, Tool2Path) or the user allows them.
bool BatchToolsAllowed(RenderHost& host, const ProjectState& project);

}  // namespace nesk
