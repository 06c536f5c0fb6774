#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "render/RenderPool.h"

namespace nesk {
namespace {

using namespace std::chrono_literals;

// How long a test waits for something that happens at once on a sound pool.
constexpr auto kLimit = 60s;

// Opens when told to: holds tasks in place while the test looks at the pool.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> hold(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> hold(mutex_);
    opened_.wait(hold, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Counts events; a test waits until a count is reached, with a limit that
// only a broken pool reaches.
class Counter {
 public:
  void Add() {
    std::lock_guard<std::mutex> hold(mutex_);
    ++count_;
    changed_.notify_all();
  }
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, kLimit, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// Whether the pool has dropped task n: waited for from another thread than
// the owner's, it ends only once a stop has dropped it, as no worker is free
// to run it.
bool DroppedByTheStop(RenderPool& pool, size_t n) {
  auto waited = std::async(std::launch::async, [&pool, n] { return pool.Wait(n); });
  return waited.wait_for(kLimit) == std::future_status::ready && !waited.get();
}

TEST(RenderPool, TasksStartInTheOrderTheyWereSubmitted) {
  // Each worker takes the oldest task; with one worker they also end in order.
  for (int32_t workers : {1, 3}) {
    SCOPED_TRACE(workers);
    RenderPool pool(workers);
    std::mutex lock;
    std::vector<int> started;
    std::vector<size_t> numbers;
    for (int k = 0; k < 12; ++k)
      numbers.push_back(pool.Submit([&, k] {
        {
          std::lock_guard<std::mutex> hold(lock);
          started.push_back(k);
        }
        std::this_thread::sleep_for(1ms);
      }));
    for (size_t k = 0; k < numbers.size(); ++k) {
      EXPECT_EQ(numbers[k], k);
      EXPECT_TRUE(pool.Wait(numbers[k]));
    }
    std::vector<int> expected(12);
    for (int k = 0; k < 12; ++k) expected[static_cast<size_t>(k)] = k;
    if (workers == 1) {
      EXPECT_EQ(started, expected);
    }
    EXPECT_EQ(started.size(), 12u);
    // A number never handed out is not waited for.
    EXPECT_FALSE(pool.Wait(99));
  }
}

TEST(RenderPool, FewerThanOneWorkerCountsAsOne) {
  for (int32_t workers : {0, -3}) {
    SCOPED_TRACE(workers);
    std::promise<std::thread::id> ran;
    RenderPool pool(workers);
    pool.Submit([&] { ran.set_value(std::this_thread::get_id()); });
    auto thread = ran.get_future();
    ASSERT_EQ(thread.wait_for(kLimit), std::future_status::ready);
    EXPECT_NE(thread.get(), std::this_thread::get_id());
  }
}

TEST(RenderPool, WaitReturnsOnlyOnceTheTaskHasRun) {
  RenderPool pool(2);
  std::atomic<bool> done{false};
  const size_t slow = pool.Submit([&] {
    // Goes on only once the owner waits: its call runs there.
    pool.CallOnOwner([] { return int32_t{0}; }, -1);
    done = true;
  });
  EXPECT_TRUE(pool.Wait(slow));
  EXPECT_TRUE(done);
  // A task that throws has run, and the pool goes on.
  const size_t bad = pool.Submit([] { throw std::runtime_error("broken note"); });
  EXPECT_TRUE(pool.Wait(bad));
  std::atomic<bool> after{false};
  EXPECT_TRUE(pool.Wait(pool.Submit([&] { after = true; })));
  EXPECT_TRUE(after);
}

TEST(RenderPool, ATaskStartsOnlyOnceTheTasksItWaitsForHaveEnded) {
  RenderPool pool(3);
  Gate gate;
  std::atomic<bool> first_ended{false}, second_started{false}, second_saw_first{false};
  const size_t first = pool.Submit([&] {
    gate.Pass();
    first_ended = true;
  });
  const size_t second = pool.Submit(
      [&] {
        second_started = true;
        second_saw_first = first_ended.load();
      },
      {first});
  // A later task on the third worker runs: the second was taken before it
  // and holds its worker while the first is held.
  EXPECT_TRUE(pool.Wait(pool.Submit([] {})));
  EXPECT_FALSE(second_started);
  bool ran = true;
  EXPECT_FALSE(pool.WaitFor(second, 0, ran));
  gate.Open();
  EXPECT_TRUE(pool.WaitFor(second, 60000, ran));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(second_saw_first);
}

TEST(RenderPool, StopDropsWhatHasNotStartedAndWaitsForWhatRuns) {
  RenderPool pool(1);
  Gate gate;
  Counter first_started;
  std::atomic<bool> first_ended{false};
  std::atomic<int> later_runs{0};
  const size_t first = pool.Submit([&] {
    first_started.Add();
    gate.Pass();
    first_ended = true;
  });
  std::vector<size_t> later;
  for (int k = 0; k < 4; ++k) later.push_back(pool.Submit([&] { ++later_runs; }));
  ASSERT_TRUE(first_started.WaitFor(1));
  bool under_way = false;
  std::thread opener([&] {
    // The running task may end once the stop is under way.
    under_way = DroppedByTheStop(pool, later.back());
    gate.Open();
  });
  pool.Stop();
  // Stop came back only after the running task ended.
  EXPECT_TRUE(first_ended);
  opener.join();
  EXPECT_TRUE(under_way);
  EXPECT_TRUE(pool.Wait(first));
  for (size_t n : later) EXPECT_FALSE(pool.Wait(n));
  // Nothing submitted after the stop runs either.
  EXPECT_FALSE(pool.Wait(pool.Submit([&] { ++later_runs; })));
  EXPECT_EQ(later_runs, 0);
}

TEST(RenderPool, CallsToTheOwnerRunInTheOwnersThreadWhileItWaits) {
  RenderPool pool(3);
  const std::thread::id owner = std::this_thread::get_id();
  std::mutex lock;
  std::vector<std::thread::id> call_threads;
  std::atomic<int> answers{0};
  std::vector<size_t> tasks;
  for (int k = 0; k < 6; ++k)
    tasks.push_back(pool.Submit([&, k] {
      for (int step = 0; step < 3; ++step) {
        const int32_t answer = pool.CallOnOwner(
            [&, k] {
              std::lock_guard<std::mutex> hold(lock);
              call_threads.push_back(std::this_thread::get_id());
              return int32_t{k};
            },
            -1);
        if (answer == k) ++answers;
      }
    }));
  // Waiting for the last task serves every call of every task before it.
  EXPECT_TRUE(pool.Wait(tasks.back()));
  for (size_t n : tasks) EXPECT_TRUE(pool.Wait(n));
  EXPECT_EQ(answers, 18);
  ASSERT_EQ(call_threads.size(), 18u);
  for (const auto& id : call_threads) EXPECT_EQ(id, owner);
  // Outside the workers the call runs at once; an exception is a refusal.
  EXPECT_EQ(pool.CallOnOwner([] { return int32_t{7}; }, -1), 7);
  EXPECT_EQ(pool.CallOnOwner([]() -> int32_t { throw std::runtime_error("x"); }, -1), -1);
}

TEST(RenderPool, CallsAfterAStopAreRefusedWithoutRunning) {
  RenderPool pool(2);
  Gate gate;
  Counter started;
  std::atomic<int> ran{0};
  std::atomic<int32_t> answers_sum{0};
  for (int k = 0; k < 2; ++k)
    pool.Submit([&] {
      started.Add();
      gate.Pass();
      // The owner is no longer waiting: without the stop this would block.
      answers_sum += pool.CallOnOwner(
          [&] {
            ++ran;
            return int32_t{5};
          },
          -1);
    });
  ASSERT_TRUE(started.WaitFor(2));
  // Queued behind the two: only the stop ends it.
  const size_t queued = pool.Submit([] {});
  bool under_way = false;
  std::thread opener([&] {
    // The tasks call the owner only once the stop is under way.
    under_way = DroppedByTheStop(pool, queued);
    gate.Open();
  });
  pool.Stop();
  opener.join();
  EXPECT_TRUE(under_way);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(answers_sum, -2);
}

}  // namespace
}  // namespace nesk
