#pragma once
// The record of failed program lines that the caller of a render batch may
// ask for. The editor names a file in the variable NESK_CMD_FAILED_LINES; for
// every program line that fails (it is refused unrun, such as one naming no
// program or a batch file; its status is not 0, which includes a program
// that cannot be found or started; or it is the resampler line, the program
// that the variable kResamplerVariable names, and its output file, the
// second argument, is not there afterwards) the interpreter appends the
// number of the line of the batch it was started with (counted from 1) that
// was running then: for a helper batch's line, the line that called it. The
// batch text itself says nothing of this.
#include <memory>
#include <string>

#include "cmd/messages.h"

namespace nesk::cmd {

class FailedLineRecord {
 public:
  // The variable that names the file.
  static constexpr const char* kVariable = kFailedLinesVariable;
  // The record named in the environment; null when none is asked for or the
  // file cannot be opened for appending.
  static std::unique_ptr<FailedLineRecord> FromEnvironment();
  explicit FailedLineRecord(int fd) : fd_(fd) {}
  ~FailedLineRecord();
  FailedLineRecord(const FailedLineRecord&) = delete;
  FailedLineRecord& operator=(const FailedLineRecord&) = delete;

  // Appends a line number, as one write.
  void Add(size_t line) const;

 private:
  int fd_ = -1;
};

}  // namespace nesk::cmd
