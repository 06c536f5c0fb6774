// A small world for the batch tests: a voice folder of a few tones with an
// oto.ini, a work folder, the per-instance folder and the stand-in tools; the
// recording host is in batch_host.h.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "batch_host.h"
#include "songdata/NoteSequence.h"

namespace nesk::test {

class BatchWorld {
 public:
  BatchWorld();
  ~BatchWorld();
  BatchWorld(const BatchWorld&) = delete;
  BatchWorld& operator=(const BatchWorld&) = delete;

  // Project state pointing at the voice folder and the stand-in tools.
  ProjectState Project() const;
  // Path texts inside the world.
  std::string Work(const std::string& name) const { return (work / name).string(); }

  // The logged calls of one kind ("resampler" or "tool"), each split at TAB.
  std::vector<std::vector<std::string>> Calls(const std::string& kind) const;
  void ClearCalls() const;

  // Renders the whole song into name + ".wav" in the work folder, by writing
  // and running name + ".bat", or by the direct route the settings choose
  // (program or library); the output's bytes ("" when none was made).
  std::string RunBatchRoute(NoteSequence song, const std::string& name, const ProjectState& project) const;
  std::string RunDirectRoute(NoteSequence song, const std::string& name, const ProjectState& project) const;

  std::filesystem::path root, voice, work, temp;
  std::string log;
};

// A song of (lyric, length, NoteData) triples, note 36 (C4).
NoteSequence MakeSong(const std::vector<std::tuple<std::string, int32_t, std::string>>& notes);

std::string FileBytes(const std::string& path);

}  // namespace nesk::test
