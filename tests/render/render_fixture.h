// A small world to render in: a private program folder holding the wave tool
// (program and library) and the resampler stand-ins, a voice bank of a few
// tones with an oto.ini, and a work folder; plus a host that records what the
// render asks of the main window.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "render/RenderHost.h"
#include "services/MainWindowServices.h"
#include "songdata/NoteSequence.h"

namespace nesk::test {

struct ToneSample {
  std::string alias;  // also the file name without ".wav"
  double hz;
  std::string oto;  // "offset,consonant,blank,pre,overlap"
};

class RenderWorld {
 public:
  // with_library: put resamplerlib.so into the program folder as well.
  explicit RenderWorld(bool with_library = true);
  ~RenderWorld();
  RenderWorld(const RenderWorld&) = delete;
  RenderWorld& operator=(const RenderWorld&) = delete;

  // Writes the samples and their oto.ini into the voice folder and loads the
  // bank (entries and prefix map).
  void MakeVoiceBank(const std::vector<ToneSample>& samples);
  // The default bank: "a" 220 Hz, "ka" 330 Hz, "sa" 440 Hz, each 1 s, with
  // pre-utterance 30 and overlap 10.
  void MakeDefaultVoiceBank();

  // Project state pointing at this world's voice folder and tools.
  ProjectState Project() const;

  // Puts the build's resampler program and library in place of the
  // stand-ins; false (nothing changed) when the build has none.
  bool UseBuiltResampler();

  // Lines the resampler stand-ins logged so far (one per call).
  std::vector<std::string> ResamplerCalls() const;

  std::filesystem::path root, program, voice, work;
  std::string log;
};

// The project state of the world whose root folder is given (RenderWorld::
// Project; also for another process rendering in that world).
ProjectState WorldProject(const std::filesystem::path& root);

// A 16-bit mono WAV's samples; false when the file is not one.
bool ReadMonoWave(const std::string& path, std::vector<int16_t>& samples, int32_t* rate = nullptr);
std::string FileBytes(const std::string& path);

// A song from (lyric, length, options) triples, note 36 (C4).
NoteSequence MakeSong(const std::vector<std::tuple<std::string, int32_t, std::string>>& notes);

// Records the progress panel and the marks; can cancel or fail at a note.
class RecordingHost : public NullRenderHost {
 public:
  void StartProgress(int32_t min, int32_t max, int32_t slide_ms, bool show) override;
  void UpdateProgress(std::string_view text, int32_t value) override;
  void EndProgress() override;
  void ShowProgressPanel() override { ++panel_shows; }
  void SetProgressLabel(std::string_view text) override;
  void EnableMainWindow(bool enabled) override { window_enabled = enabled; }
  void LetEventsThrough() override;
  void SetSampleMissingMark(int32_t index, int16_t mark) override;
  bool ConfirmProjectTools(const std::vector<RenderToolPath>& tools) override;

  // The 1-based event pass at which to request a cancel / throw (0: never).
  int32_t abort_at = 0;
  int32_t throw_at = 0;
  // The progress value whose update requests a cancel (0: never): a cancel
  // that arrives after the walk has looked for one at that note.
  int32_t abort_at_update = 0;
  // A progress label whose first showing requests a cancel (empty: never),
  // and the progress value after whose update the next event pass throws
  // (0: never). Unlike the pass counts above, these do not depend on how
  // many passes a wait for a busy worker happens to take.
  std::string abort_at_label;
  int32_t throw_after_update = 0;
  bool allow_tools = true;

  int32_t events = 0;
  int32_t panel_shows = 0;
  bool started = false, started_shown = false, ended = false;
  int32_t progress_max = 0;
  bool window_enabled = true;
  std::vector<std::string> labels;
  std::vector<int32_t> updates;
  std::vector<std::pair<int32_t, int16_t>> marks;
  std::vector<RenderToolPath> asked;
  // The threads the render called the host from (each call's).
  std::vector<std::thread::id> threads;
};

}  // namespace nesk::test
