// What the command interpreter of a render batch (and every tool it starts)
// says on its standard error, when no terminal is wanted: written to a file
// of its own in a temporary folder for the render's length, so that a render
// that makes nothing can tell why ("No space left on device", a tool's
// complaint) instead of only that it failed.
#pragma once
#include <string>
#include <string_view>

namespace nesk {

class BatchErrorLog {
 public:
  // A new empty file in the folder (a path text); Path() is empty when none
  // can be made there. The file's first blocks are reserved, so that the
  // lines that tell of a full disk still find room on it.
  explicit BatchErrorLog(const std::string& folder);
  // Removes the file.
  ~BatchErrorLog();
  BatchErrorLog(const BatchErrorLog&) = delete;
  BatchErrorLog& operator=(const BatchErrorLog&) = delete;

  // The native path of the file, for StartOptions::errorFile; "" for none.
  const std::string& Path() const { return path_; }
  // The last lines written to it, as LastErrorLines gives them.
  std::string LastLines() const;

 private:
  std::string path_;
};

// The last few non-empty lines of what a batch's programs wrote (the
// interpreter's notes of a del that found nothing and of a folder that was
// already there left out: they tell of no failure), for a
// message: each line read as the interpreter writes it (CP932 where it names
// files, UTF-8 where the name needed it) into text a window shows, without
// control characters and cut when long; the lines joined by CR LF. Bytes
// that begin part-way through a line (a log read from the middle) begin with
// the first whole line when cut is set.
std::string LastErrorLines(std::string_view bytes, bool cut = false);

}  // namespace nesk
