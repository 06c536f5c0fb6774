// The batch route of rendering: a render batch (a main batch and its helper,
// run by our command interpreter) calls the resampler and the wave-joining
// tool once per note and finally joins the wave tool's two parts into the
// output WAV. The batch is also a readable record of the render that the
// project readers open again.
//
// Text from the song and the project never becomes a command: control
// characters are left out, "%" is written as "%%" (the interpreter gives it
// back as one "%" and never expands it), double quotes are left out of every
// text that the batch puts inside quotes, and a note's "@" options become
// variables only under plain names the batch and the system do not use.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "render/Join.h"
#include "render/RenderHost.h"
#include "services/MainWindowServices.h"
#include "services/WaitProcess.h"
#include "songdata/NoteSequence.h"

namespace nesk {

// A batch that cannot be written (the file, or a path that a batch line
// cannot carry); what() describes why.
class BatchFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class MessageIcon { None, Warning, Critical };

// What the batch route needs of the main window besides the render host.
class BatchHost : public RenderHost {
 public:
  // The window title for the project (after the project name may have
  // changed).
  virtual void UpdateTitle() = 0;
  // Enables or disables the commands that start a render: the menu items
  // mnGenerate and mnPlayTemp and the button btnPlay.
  virtual void SetRenderCommandsEnabled(bool enabled) = 0;
  // Gives the main window the focus.
  virtual void FocusMainWindow() = 0;
  // The running-batch window (frmShowRunning), owned by the main window.
  virtual ShowRunningWindow& RunningWindow() = 0;
  // A message box with an OK button; an empty title is the program's.
  virtual void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title = {}) = 0;
};

// The helper batch's file name for a main batch: the base name (the file
// name without its last extension) followed by "_helper.bat". Characters
// that would split the helper's name on the call line (blanks, tabs, ",",
// ";", "=" and double quotes) become "_".
std::string BatchHelperName(const std::string& batch_path);

// Whether a note option "@name=value" may become the batch variable name:
// a plain identifier (letters, digits and "_", not beginning with a digit)
// that is none of the batch's own variables and no variable the loader, the
// C library, a shell or the interpreter reads (LD_*, LC_*, LANG, TZ, PATH,
// IFS, ComSpec, ...). Letter case is ignored, as the interpreter ignores it.
// The batch is the only route by which a note option reaches an environment:
// the direct routes start the tools with the editor's own environment and
// never change it.
bool IsAllowedBatchVariable(std::string_view name);

// A note the batch renders into a file of its own: the cached render that
// the helper leaves (or finds) for it. The path is absolute when the batch's
// path is.
struct BatchNoteFile {
  int32_t Index = 0;
  std::string Path;
  // The length the render must reach, in ms.
  double RequiredMs = 0;
};

// A line of a render batch that runs a note's programs: the call of the
// helper for a sung note, the wave tool's line for a rest.
struct BatchNoteLine {
  int32_t Line = 0;  // in the main batch, counted from 1
  int32_t Index = 0;
};

// The two texts of a render batch (UTF-8, lines ending CR LF).
struct BatchTexts {
  std::string Main;
  std::string Helper;
  std::string HelperName;
  // With caching on and OnlyConcat off: the sung notes' files, in note order;
  // a note whose file is missing or broken after the batch has been lost.
  std::vector<BatchNoteFile> NoteFiles;
  // For every note of the range, rests included: how much of the output (in
  // ms from the range's start) has been joined once the note is half in.
  std::vector<double> JoinedAtMs;
  // Every note's line, in note order.
  std::vector<BatchNoteLine> NoteLines;
  // The song's length as the batch's wave-tool lines make it.
  JoinedLength Length;
  // Where the notes' renders go (the cache folder, or the batch's folder for
  // the one temporary render), and the longest sung note's length in ms.
  std::string RenderFolder;
  double LongestNoteMs = 0;
};

// Builds the batch for notes first to last (both -1: nothing, Main and
// Helper empty) of the song, as WriteBatchFile writes it; output (in-out)
// becomes the base name followed by ".wav" when empty. The song is changed as
// the note walk changes it. Settles what every render settles first
// (StartRender; RenderError, RenderPathError). Throws BatchFileError for a
// project path that a batch line cannot carry (a double quote or a control
// character in it).
BatchTexts BuildBatchTexts(RenderHost& host, NoteSequence& song, const ProjectState& project,
                           const std::string& projectName, const std::string& batchPath,
                           int32_t first, int32_t last, std::string& output);

// Writes the main batch at batchPath and its helper beside it (both in the
// ANSI code page, each replaced whole) for notes first to last, after
// deleting the old helpers "<base>_helper*.bat" of that folder; then redraws
// the roll. Throws RenderPathError when the system refuses a file's write
// (the folder and its reason). Gives what the batch was built from.
BatchTexts WriteBatchFile(BatchHost& host, NoteSequence& song, const ProjectState& project,
                    const std::string& projectName, const std::string& batchPath, int32_t first,
                    int32_t last, std::string& output);

// Prepares the project for a render of the whole song and writes its batch.
// path (in-out): the project file ("" for a never-saved project) in, the
// batch written out. Sets the project's CacheDir, appends ".wav" to its
// OutFile when it lacks it, and names an unnamed project after its file.
// texts, when given, receives what the batch was built from (BatchTexts).
void WriteProjectBatch(BatchHost& host, NoteSequence& song, ProjectState& project, std::string& path,
                       BatchTexts* texts = nullptr);

enum class BatchRunResult { Made, NotMade, Stopped };

// A message box a render holds back until it has let its output go.
struct RenderNotice {
  std::string Text;
  MessageIcon Icon = MessageIcon::None;
  std::string Title;
};

// What a batch run found out besides its result.
struct BatchRunReport {
  // The boxes the run would have shown, in order, for the caller to show.
  std::vector<RenderNotice> Notices;
  // Why nothing was made (NotMade); see RunRenderBatch.
  std::string Cause;
  // The notes (BatchTexts::NoteLines) during whose line a program failed:
  // one that ended with a status other than 0, could not be started, or,
  // for the resampler, made no output file. In note order.
  std::vector<int32_t> FailedNotes;
};

// Runs a batch under the command interpreter, in the batch's folder, and
// waits for it while the running-batch window shows how many notes are
// joined (measured on the output's parts against the texts' JoinedAtMs;
// nothing is shown without texts) and offers to stop.
//
// The interpreter leads a process group of its own and dies with the editor,
// taking every program it started with it. There is no console window in
// which the user could follow or end a batch that runs on unseen, so a stop
// ends the render: every process of the group is asked to end, then killed,
// before the wait returns Stopped; the window's events pass meanwhile.
// Otherwise Made when the output file (taken in the batch's folder when it
// is a bare relative path) exists after the batch has ended and, with texts,
// is a whole WAV file of the song's length (BatchTexts::Length); else
// NotMade. With texts and a report, a write the system refused in the
// output's folder (the song not made) or in the notes' folder (a note's
// programs failed) makes the run NotMade with report->Cause naming only that
// folder and the system's reason (RefusedWrite). Otherwise report->Cause
// (when given) tells of a NotMade run a wave of the wrong length, what ended the interpreter when that was a signal or an exit status other
// than 0, and the last error lines the batch's programs wrote on their
// standard error (a full disk, a tool's complaint; the resampler's progress
// prints left out); those go to a terminal instead when one is wanted
// (ConsoleWanted), and are not told then. With texts, the interpreter also
// records the lines whose programs failed (report->FailedNotes). Errors are
// shown in a box (and rethrown with the setting DebugMode on); the result is
// then NotMade. With a report, its boxes go to report->Notices instead.
BatchRunResult RunRenderBatch(BatchHost& host, const std::string& batchPath, const std::string& output,
                              const BatchTexts* texts = nullptr, BatchRunReport* report = nullptr);
// RunRenderBatch without the count; true when it made the output.
bool RunBatch(BatchHost& host, const std::string& batchPath, const std::string& output);

}  // namespace nesk
