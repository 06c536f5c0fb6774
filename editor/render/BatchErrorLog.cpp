#include "render/BatchErrorLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/paths.h"
#include "platform/text_codec.h"

namespace nesk {

namespace {

// How much of the log a message may tell: the last lines, each cut short,
// read from the file's end.
constexpr size_t kShownLines = 3;
constexpr size_t kLineCharacters = 200;
constexpr off_t kTailBytes = 4096;
// Room kept for the log on its disk before the render may fill it.
constexpr off_t kReservedBytes = 1 << 20;

// A line as a window shows it: valid UTF-8, tabs as blanks, no other
// control characters, surrounding blanks trimmed, long ones cut.
std::string ShownLine(std::string_view raw) {
  std::string text = ShownText(FromProcessText(raw));
  std::string clean;
  for (char c : text) {
    if (c == '\t') c = ' ';
    if (static_cast<unsigned char>(c) >= 0x20 && c != '\x7F') clean += c;
  }
  const size_t first = clean.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  clean = clean.substr(first, clean.find_last_not_of(' ') + 1 - first);
  if (Utf8Length(clean) > kLineCharacters) clean = Utf8Left(clean, kLineCharacters) + "…";
  return clean;
}

// The interpreter's notes on lines that found what they asked for already
// done: the batch deletes an output that may not be there and makes a cache
// folder that may already be. They tell of no failure.
bool IsNoteOfNothingToDo(std::string_view line) {
  for (const std::string_view note : {"Could Not Find ", "A subdirectory or file "})
    if (line.substr(0, note.size()) == note) return true;
  return false;
}

}  // namespace

std::string LastErrorLines(std::string_view bytes, bool cut) {
  if (cut) {
    const size_t end_of_first = bytes.find('\n');
    bytes = end_of_first == std::string_view::npos ? std::string_view() : bytes.substr(end_of_first + 1);
  }
  std::vector<std::string> lines;
  size_t end = bytes.size();
  while (end > 0 && lines.size() < kShownLines) {
    const size_t start = bytes.rfind('\n', end - 1);
    const size_t from = start == std::string_view::npos ? 0 : start + 1;
    std::string line = ShownLine(bytes.substr(from, end - from));
    if (!line.empty() && !IsNoteOfNothingToDo(line)) lines.push_back(std::move(line));
    end = start == std::string_view::npos ? 0 : start;
  }
  std::string text;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) text += (text.empty() ? "" : "\r\n") + *it;
  return text;
}

BatchErrorLog::BatchErrorLog(const std::string& folder) {
  std::string pattern = NativePath(folder) + "/render-XXXXXX.log";
  const int fd = mkostemps(pattern.data(), 4, O_CLOEXEC);
  if (fd < 0) return;
  // Best effort: a file system without reservations still takes the lines
  // while it has room.
  (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, kReservedBytes);
  close(fd);
  path_ = std::move(pattern);
}

BatchErrorLog::~BatchErrorLog() {
  if (!path_.empty()) unlink(path_.c_str());
}

std::string BatchErrorLog::LastLines() const {
  if (path_.empty()) return {};
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  struct stat st {};
  std::string bytes;
  off_t from = 0;
  if (fstat(fd, &st) == 0) {
    from = st.st_size > kTailBytes ? st.st_size - kTailBytes : 0;
    bytes.resize(static_cast<size_t>(st.st_size - from));
    const ssize_t got = pread(fd, bytes.data(), bytes.size(), from);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  close(fd);
  return LastErrorLines(bytes, from > 0);
}

}  // namespace nesk
