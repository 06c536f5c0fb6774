// What the audition needs of the main window and its piano roll: the song,
// the project and the play state it holds, the hosts the render routes and
// the Save dialog use, the roll's scrolling and redraw, the play line and
// message boxes. The main window implements it; tests use a fake.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "render/BatchFile.h"
#include "render/DirectRender.h"
#include "render/OutputFile.h"
#include "services/MainWindowServices.h"
#include "songdata/NoteSequence.h"

namespace nesk {

// The two render routes the audition renders the selection by. By default
// they are the direct render and the render batch; a caller may replace them
// (tests do).
struct AuditionRenderRoutes {
  std::function<DirectRenderResult(RenderHost& host, NoteSequence& song, const ProjectState& project,
                                   const std::string& basePath, int32_t first, int32_t last,
                                   std::string& output)>
      Direct = RenderDirect;
  std::function<BatchTexts(BatchHost& host, NoteSequence& song, const ProjectState& project,
                           const std::string& projectName, const std::string& batchPath, int32_t first,
                           int32_t last, std::string& output)>
      WriteBatch = WriteBatchFile;
  // Runs the batch written from texts; the report gets why nothing was made
  // and the boxes to show.
  std::function<BatchRunResult(BatchHost& host, const std::string& batchPath, const std::string& output,
                               const BatchTexts& texts, BatchRunReport& report)>
      RunBatch = [](BatchHost& host, const std::string& batchPath, const std::string& output,
                    const BatchTexts& texts, BatchRunReport& report) {
        return RunRenderBatch(host, batchPath, output, &texts, &report);
      };
};

class AuditionHost {
 public:
  virtual ~AuditionHost() = default;

  // The song (arrays and selection), the project and the play state the
  // main window holds.
  virtual NoteSequence& Song() = 0;
  virtual ProjectState& Project() = 0;
  virtual PlayState& Play() = 0;

  // The main window as the render routes and the Save dialog see it.
  virtual BatchHost& Renderer() = 0;
  virtual SaveDialogHost& SaveDialogs() = 0;
  // The routes a selection is rendered by.
  virtual AuditionRenderRoutes RenderRoutes() { return {}; }

  // The roll: scrolls so that the note begins `margin` quarter notes right
  // of the left edge; redraws the grid, keyboard and ruler; redraws the notes
  // (which places the play line Line3 from the play state, marks the
  // sounding note and sets PlayFollowNote); hides the play line.
  virtual void ScrollToNote(int32_t note, int16_t margin) = 0;
  virtual void DrawRollGrid() = 0;
  virtual void RedrawNotes() = 0;
  virtual void HidePlayLine() = 0;

  // A message box with an OK button; an empty title is the program's. The
  // text has already passed through GetMessageText.
  virtual void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title = {}) = 0;
};

}  // namespace nesk
