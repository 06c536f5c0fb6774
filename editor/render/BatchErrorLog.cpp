#include "render/BatchErrorLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "cmd/messages.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "resampler/progress_prints.h"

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
  for (const std::string_view note : {cmd::kCouldNotFind, cmd::kAlreadyExistsHead})
    if (line.substr(0, note.size()) == note) return true;
  return false;
}

// The resampler's progress prints: a batch stopped or killed part-way ends
// its log with them.
bool IsProgressPrint(std::string_view line) {
  for (const std::string_view head : resampler::kProgressPrintHeads)
    if (line.substr(0, head.size()) == head) return true;
  return false;
}

constexpr const char* kRunFilePrefix = "render-";
constexpr const char* kRunFileSuffixes[] = {".log", ".lines"};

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
    if (!line.empty() && !IsNoteOfNothingToDo(line) && !IsProgressPrint(line)) lines.push_back(std::move(line));
    end = start == std::string_view::npos ? 0 : start;
  }
  std::string text;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) text += (text.empty() ? "" : "\r\n") + *it;
  return text;
}

RenderRunFile::RenderRunFile(const std::string& folder, const char* suffix, int64_t reserve_bytes) {
  const std::string head = NativePath(folder) + "/" + kRunFilePrefix;
  for (int attempt = 0; attempt < 3 && fd_ < 0; ++attempt) {
    std::string pattern = head + "XXXXXX" + suffix;
    const int fd = mkostemps(pattern.data(), static_cast<int>(std::char_traits<char>::length(suffix)), O_CLOEXEC);
    if (fd < 0) return;
    // Held while the run lives: a start-up removes only the files nobody
    // holds. One that took the file before it was held: a new one.
    struct stat mine {}, named {};
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &mine) != 0 || lstat(pattern.c_str(), &named) != 0 ||
        mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
      close(fd);
      continue;
    }
    // Best effort: a file system without reservations still takes the lines
    // while it has room.
    if (reserve_bytes > 0) (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, reserve_bytes);
    fd_ = fd;
    path_ = std::move(pattern);
  }
}

RenderRunFile::~RenderRunFile() {
  if (!path_.empty()) unlink(path_.c_str());
  if (fd_ >= 0) close(fd_);
}

std::string RenderRunFile::Tail(int64_t tail, bool* cut) const {
  if (cut) *cut = false;
  if (path_.empty()) return {};
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  struct stat st {};
  std::string bytes;
  if (fstat(fd, &st) == 0) {
    const off_t from = st.st_size > tail ? st.st_size - tail : 0;
    bytes.resize(static_cast<size_t>(st.st_size - from));
    const ssize_t got = pread(fd, bytes.data(), bytes.size(), from);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    if (cut) *cut = from > 0;
  }
  close(fd);
  return bytes;
}

BatchErrorLog::BatchErrorLog(const std::string& folder) : file_(folder, ".log", kReservedBytes) {}

std::string BatchErrorLog::LastLines() const {
  bool cut = false;
  const std::string bytes = file_.Tail(kTailBytes, &cut);
  return LastErrorLines(bytes, cut);
}

BatchLineRecord::BatchLineRecord(const std::string& folder) : file_(folder, ".lines", 0) {}

std::vector<int32_t> BatchLineRecord::Lines() const {
  // A failing program on every line of a long song: a few bytes per line.
  constexpr int64_t kMostBytes = int64_t{64} << 20;
  const std::string bytes = file_.Tail(kMostBytes, nullptr);
  std::vector<int32_t> lines;
  const char* at = bytes.c_str();
  while (*at) {
    char* end = nullptr;
    const long line = std::strtol(at, &end, 10);
    if (end == at) break;
    if (line > 0 && line <= INT32_MAX) lines.push_back(static_cast<int32_t>(line));
    at = end;
  }
  return lines;
}

int RemoveKilledRunFiles(const std::string& folder) {
  const std::string native = NativePath(folder);
  DIR* d = native.empty() ? nullptr : opendir(native.c_str());
  if (!d) return 0;
  int removed = 0;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    bool ours = name.substr(0, std::char_traits<char>::length(kRunFilePrefix)) == kRunFilePrefix;
    bool suffix = false;
    for (const std::string_view s : kRunFileSuffixes)
      suffix = suffix || (name.size() > s.size() && name.substr(name.size() - s.size()) == s);
    if (!ours || !suffix) continue;
    const std::string path = native + "/" + std::string(name);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // A file whose editor lives is held by it.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        unlink(path.c_str()) == 0)
      ++removed;
    close(fd);
  }
  closedir(d);
  return removed;
}

}  // namespace nesk
