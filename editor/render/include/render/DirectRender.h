// The direct render: a range of notes becomes one WAV file without a batch
// file. For every note the resampler and then the wave-joining tool run,
// either as programs (the project's Tool2 and Tool1, each started with an
// argument vector and waited for), or, with the setting UseDLL on, as calls
// into the libraries "resamplerlib.so" and "tapejoin2.so" of the program
// folder. Notes are resampled on every core, a few notes ahead of the one
// being joined, and joined one after the other in note order, so the output
// is byte for byte that of a note-by-note render. With CacheEnable on, each
// note's resampled wave is kept in the cache folder and reused while it
// exists. At the end the wave tool's two parts are joined into the output
// file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/RenderSetUp.h"
#include "services/MainWindowServices.h"
#include "songdata/NoteSequence.h"

namespace nesk {

class RenderHost;

enum class RenderStep { Resample, Join };

// A note whose material is missing from (or incomplete in) the output.
struct RenderNoteFailure {
  int32_t Index = 0;
  RenderStep Step = RenderStep::Resample;
  std::string Detail;
};

struct DirectRenderResult {
  // The join wrote the output: the render's success test. When it did not,
  // an output that existed before is left as it was.
  bool OutputExists = false;
  // The render went through the libraries (else the programs).
  bool UsedLibraries = false;
  // The user cancelled (the progress panel's close mark): nothing was
  // joined, an output that existed before is left as it was, and no part of
  // the join is left beside it.
  bool Cancelled = false;
  // The user did not allow the project's own tool programs: nothing ran and
  // nothing was deleted.
  bool ToolsRefused = false;
  // Notes whose resampler or wave-tool call failed, in render order.
  std::vector<RenderNoteFailure> Failures;
  // Why no output was made ("" when it was, or the reason is not known).
  std::string JoinError;
};

// Renders notes first to last (inclusive; both -1: nothing) of the song into
// output (in-out: an empty one becomes DefaultRenderOutput). basePath names
// the render's side files (the project file, or TempDir\temp.bat for the
// audition). With caching off the notes' temporary renders go to the
// per-instance folder, and no cache folder is made. A note lost because the
// system refused a write (no space, quota, file-size limit, read-only, I/O
// error: RefusedWrite of the folder the note or the wave tool wrote in) ends
// the walk: nothing is joined and JoinError names the folder and the reason.
// The song is changed as the note walk changes it (expression options, and with Mode2
// the pitches options, are used up) for the notes joined. Progress counts
// the notes in order, and the progress callback of the resampler library
// runs in the calling thread whichever worker resamples. A cancel
// (AbortRequested, set by the progress panel of the library route; checked
// before every note on both routes) hands out no further note: notes already
// handed out are waited for, their renders deleted unless they are whole
// cached ones, and the render ends without an output (Cancelled).
// Throws RenderError (after the workers have stopped); the progress panel is
// closed and the main window enabled in every case.
DirectRenderResult RenderDirect(RenderHost& host, NoteSequence& song, const ProjectState& project,
                                const std::string& basePath, int32_t first, int32_t last, std::string& output);

// The number of notes a render resamples at the same time: by default one per
// core the process may run on. A count above 0 replaces that (benchmarks and
// tests compare renders with one worker and with many); 0 restores it.
void SetRenderWorkers(int32_t count);
int32_t RenderWorkers();

// Whether a resampler library ("resampler*.so") lies in the folder.
bool HasResamplerLibrary(const std::string& folder);

}  // namespace nesk
