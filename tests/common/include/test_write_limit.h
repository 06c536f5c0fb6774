// Writes past a byte limit fail, in this process and the programs it starts,
// as they do on a full disk: the file-size limit is lowered while an object
// of this class lives (and SIGXFSZ ignored, so a write fails instead of
// ending the process).
#pragma once
#include <signal.h>
#include <sys/resource.h>

namespace nesk::testing_limit {

class WriteLimit {
 public:
  explicit WriteLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~WriteLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }
  WriteLimit(const WriteLimit&) = delete;
  WriteLimit& operator=(const WriteLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

}  // namespace nesk::testing_limit
