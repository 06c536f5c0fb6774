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

namespace nesk {

class RenderHost;

// A render that could not go on (a library or entry point that cannot be
// bound, a tool program that cannot be started, a range outside the song).
// The walk has ended without the join; what() describes why.
class RenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A render refused before anything was written or deleted: a path the tools
// would take as another path (bytes that are neither UTF-8 nor, for a batch
// file, CP932, as a folder made on another system may have). what() is the
// message for the user.
class RenderPathError : public RenderError {
 public:
  using RenderError::RenderError;
};

// How a path is handed to the tools: as program arguments and library texts
// (CP932 where it holds the path, else the bytes as they are), or written
// into a batch file (CP932 only).
enum class ToolText { Arguments, BatchFile };

// The message for a note range outside a song of count notes.
std::string NotesOutsideText(int32_t first, int32_t last, int32_t count);

// Throws RenderPathError when the path would not reach a tool byte for byte.
void RequireToolPath(const std::string& path, ToolText how);

// The render's cache folder: the project's CacheDir, else basePath's base
// name followed by ".cache"; a folder that is not absolute (no leading "/"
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
