// The workers of a render: a fixed set of threads that take tasks in the
// order they were submitted. The thread that owns the pool (the window's
// thread) waits for a task by its number; while it waits it runs the calls
// the tasks pass back to it, so that whatever a task needs of the window
// happens in the window's thread, one call at a time.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nesk {

class RenderPool {
 public:
  // workers < 1 counts as 1.
  explicit RenderPool(int32_t workers);
  // Stops the pool (Stop) and ends its threads.
  ~RenderPool();
  RenderPool(const RenderPool&) = delete;
  RenderPool& operator=(const RenderPool&) = delete;

  // Queues a task; its number is the count of tasks submitted before it.
  // After Stop the task is dropped without running. A task with `after`
  // (numbers of tasks submitted before it) starts only once those have run
  // or were dropped; it is dropped when the pool stops meanwhile.
  size_t Submit(std::function<void()> task, std::vector<size_t> after = {});

  // Waits until task n has run, or was dropped; true when it ran. Runs the
  // tasks' calls to the owner (CallOnOwner) while it waits. A task that
  // throws has run: catching is the task's business.
  bool Wait(size_t n);
  // Wait for at most timeoutMs milliseconds: false when task n is still
  // queued or running then, else true with `ran` set as Wait gives it.
  bool WaitFor(size_t n, int32_t timeoutMs, bool& ran);

  // Hands out no further task: the tasks not yet started are dropped, every
  // call to the owner pending or to come is answered `refused` at once, and
  // the running tasks are waited for. Can be called again.
  void Stop();

  // From inside a task: runs fn in the owner's thread, the next time the
  // owner waits, and gives its result; `refused` once the pool is stopped (fn
  // does not run then). An exception of fn is answered `refused` as well.
  int32_t CallOnOwner(const std::function<int32_t()>& fn, int32_t refused);

  // The pool whose worker thread this is (null in any other thread).
  static RenderPool* Current();

 private:
  struct Call {
    const std::function<int32_t()>* fn = nullptr;
    int32_t result = 0;  // `refused` until answered
    bool done = false;
  };
  void Work();
  void RunOwnerCalls(std::unique_lock<std::mutex>& hold);

  std::mutex mutex_;
  std::condition_variable changed_;  // a task ended, a call arrived or was answered, stop
  struct Queued {
    size_t n;
    std::function<void()> task;
    std::vector<size_t> after;
  };
  std::deque<Queued> queue_;
  std::deque<Call*> calls_;
  std::vector<bool> ended_;  // per task: it ran or was dropped
  std::vector<bool> ran_;
  size_t running_ = 0;
  bool stopped_ = false;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace nesk
