/*
 * Runs numbered tasks on worker threads and lets a running task have a function executed by the
 * thread that waits for it. Submit queues tasks in order, Work takes them from the front, and Wait
 * and WaitFor serve the calls made through CallOnOwner until the wanted task has ended. One mutex
 * guards the shared state, and one condition variable announces its changes.
 */
#include "render/RenderPool.h"

#include <algorithm>
#include <chrono>

namespace nesk {
namespace {

thread_local RenderPool* t_current = nullptr;

}  // namespace

RenderPool::RenderPool(int32_t workers) {
  const int32_t count = std::max<int32_t>(workers, 1);
  try {
    threads_.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) threads_.emplace_back([this] { Work(); });
  } catch (...) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      // The destructor does not run when a constructor throws, so the threads already started must
      // be released and joined here; destroying a joinable thread would terminate the program.
      stopped_ = closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    throw;
  }
}

RenderPool::~RenderPool() {
  Stop();
  {
    std::lock_guard<std::mutex> hold(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

RenderPool* RenderPool::Current() { return t_current; }

void RenderPool::Work() {
  t_current = this;
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    changed_.wait(hold, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;
    auto [n, task, after] = std::move(queue_.front());
    queue_.pop_front();
    // Counted before the wait below, so Stop also waits for a worker that holds a task but has not
    // begun it.
    ++running_;
    // What it waits for was taken from the queue before it: it runs or has
    // ended, so this wait ends.
    changed_.wait(hold, [this, &after = after] {
      return std::all_of(after.begin(), after.end(), [this](size_t k) { return bool(ended_[k]); });
    });
    const bool run = !stopped_;
    hold.unlock();
    try {
      // A task that throws still counts as run: ran_ tells that it was started, not that it
      // succeeded.
      if (run) task();
    } catch (...) {
    }
    task = nullptr;  // whatever the task holds goes before it counts as ended
    hold.lock();
    --running_;
    ended_[n] = true;
    ran_[n] = run;
    changed_.notify_all();
  }
}

size_t RenderPool::Submit(std::function<void()> task, std::vector<size_t> after) {
  std::lock_guard<std::mutex> hold(mutex_);
  const size_t n = ended_.size();
  // Only earlier tasks can be waited for; with n = 3, {1, 3, 7} becomes {1}. Waiting for itself
  // would block a worker for good.
  std::erase_if(after, [n](size_t k) { return k >= n; });
  ended_.push_back(stopped_);
  ran_.push_back(false);
  if (!stopped_) queue_.push_back({n, std::move(task), std::move(after)});
  changed_.notify_all();
  return n;
}

void RenderPool::RunOwnerCalls(std::unique_lock<std::mutex>& hold) {
  while (!calls_.empty()) {
    Call* call = calls_.front();
    // Taken off the list before unlocking, so Stop cannot answer a call whose function is running.
    calls_.pop_front();
    hold.unlock();
    int32_t result = call->result;
    try {
      result = (*call->fn)();
    } catch (...) {
    }
    hold.lock();
    call->result = result;
    call->done = true;
    changed_.notify_all();
  }
}

bool RenderPool::Wait(size_t n) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (n >= ended_.size()) return false;
  for (;;) {
    // Calls are served before the check, since a task blocked in CallOnOwner cannot end until it
    // is answered.
    RunOwnerCalls(hold);
    if (ended_[n]) return ran_[n];
    changed_.wait(hold, [&] { return ended_[n] || !calls_.empty(); });
  }
}

bool RenderPool::WaitFor(size_t n, int32_t timeoutMs, bool& ran) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int32_t>(timeoutMs, 0));
  std::unique_lock<std::mutex> hold(mutex_);
  ran = false;
  // An unknown number gives true with ran false; false means only that the time ran out.
  if (n >= ended_.size()) return true;
  for (;;) {
    RunOwnerCalls(hold);
    if (ended_[n]) {
      ran = ran_[n];
      return true;
    }
    if (!changed_.wait_until(hold, deadline, [&] { return ended_[n] || !calls_.empty(); })) return false;
  }
}

void RenderPool::Stop() {
  std::unique_lock<std::mutex> hold(mutex_);
  stopped_ = true;
  // Marking the dropped tasks as ended, with ran_ still false, releases whoever waits for them.
  for (const Queued& queued : queue_) ended_[queued.n] = true;
  queue_.clear();
  for (Call* call : calls_) call->done = true;  // answered with their `refused`
  calls_.clear();
  changed_.notify_all();
  changed_.wait(hold, [this] { return running_ == 0; });
}

int32_t RenderPool::CallOnOwner(const std::function<int32_t()>& fn, int32_t refused) {
  // Outside the pool's workers the caller is the owner itself (or a stranger
  // that has no owner to wait for): the call runs at once.
  if (t_current != this) {
    try {
      return fn();
    } catch (...) {
      return refused;
    }
  }
  std::unique_lock<std::mutex> hold(mutex_);
  if (stopped_) return refused;
  // Lives on this worker's stack while the list holds its address, so the function must not return
  // before done is set.
  Call call;
  call.fn = &fn;
  call.result = refused;
  calls_.push_back(&call);
  changed_.notify_all();
  changed_.wait(hold, [&] { return call.done; });
  return call.result;
}

}  // namespace nesk
