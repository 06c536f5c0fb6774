// The side files of a render batch's run, each a file of its own in a
// temporary folder for the run's length:
// - what the command interpreter of a render batch (and every tool it
//   starts) says on its standard error, when no terminal is wanted, so that
//   a render that makes nothing can tell why ("No space left on device", a
//   tool's complaint) instead of only that it failed;
// - the interpreter's record of the batch lines whose programs failed.
// The editor that made such a file holds a lock on it while it lives, so
// that a later start-up can tell the files of a killed editor from those of
// one that still runs, and remove them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

// A new empty file "render-XXXXXX<suffix>" in a folder, locked while the
// object lives and removed with it.
class RenderRunFile {
 public:
  RenderRunFile(const std::string& folder, const char* suffix, int64_t reserve_bytes);
  ~RenderRunFile();
  RenderRunFile(const RenderRunFile&) = delete;
  RenderRunFile& operator=(const RenderRunFile&) = delete;
  // The native path; "" when none could be made.
  const std::string& Path() const { return path_; }
  // The file's last bytes, at most `tail`; *cut is set when the file is longer.
  std::string Tail(int64_t tail, bool* cut) const;

 private:
  std::string path_;
  int fd_ = -1;
};

class BatchErrorLog {
 public:
  // A new empty file in the folder (a path text); Path() is empty when none
  // can be made there. The file's first blocks are reserved, so that the
  // lines that tell of a full disk still find room on it.
  explicit BatchErrorLog(const std::string& folder);

  // The native path of the file, for StartOptions::errorFile; "" for none.
  const std::string& Path() const { return file_.Path(); }
  // The last lines written to it, as LastErrorLines gives them.
  std::string LastLines() const;

 private:
  RenderRunFile file_;
};

// The file in which the interpreter records, one decimal number a line, the
// lines of the batch it was started with (counted from 1) during which a
// program failed.
class BatchLineRecord {
 public:
  explicit BatchLineRecord(const std::string& folder);
  const std::string& Path() const { return file_.Path(); }
  // The line numbers recorded, in the order written.
  std::vector<int32_t> Lines() const;

 private:
  RenderRunFile file_;
};

// The last few non-empty lines of what a batch's programs wrote (the
// interpreter's notes of a del that found nothing and of a folder that was
// already there left out, as are the resampler's progress prints: they tell
// of no failure), for a message: each line read as the interpreter writes it
// (CP932 where it names files, UTF-8 where the name needed it) into text a
// window shows, without control characters and cut when long; the lines
// joined by CR LF. Bytes that begin part-way through a line (a log read from
// the middle) begin with the first whole line when cut is set.
std::string LastErrorLines(std::string_view bytes, bool cut = false);

// Removes the side files of runs whose editor was killed from a folder (the
// editor's temporary folder): those no live editor holds. Called at start-up.
// Gives how many went.
int RemoveKilledRunFiles(const std::string& folder);

}  // namespace nesk
