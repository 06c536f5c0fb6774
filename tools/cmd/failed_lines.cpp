#include "failed_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "interpreter.h"
#include "interpreter_internal.h"
#include "platform/paths.h"

namespace nesk::cmd {

std::unique_ptr<FailedLineRecord> FailedLineRecord::FromEnvironment() {
  const char* path = std::getenv(kVariable);
  if (!path || !*path) return nullptr;
  // Appended to only: a file the editor made for this run.
  const int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  return std::make_unique<FailedLineRecord>(fd);
}

FailedLineRecord::~FailedLineRecord() {
  if (fd_ >= 0) close(fd_);
}

void FailedLineRecord::Add(size_t line) const {
  const std::string text = std::to_string(line) + "\n";
  // A record that cannot be written tells the editor less; the batch goes on.
  (void)!write(fd_, text.data(), text.size());
}

void Interpreter::RecordProgramLine(const detail::Command& c) {
  if (!failedLines_ || frames_.empty()) return;
  bool failed = status_ != 0;
  if (!failed && c.argv.size() >= 3) {
    const std::string* resamp = vars_.Get(kResamplerVariable);
    failed = resamp && c.argv[0] == *resamp && !PathExists(Resolve(c.argv[2]));
  }
  // The outermost batch's line that runs now: its next line less one,
  // counted from 1.
  if (failed) failedLines_->Add(frames_.front()->next);
}

}  // namespace nesk::cmd
