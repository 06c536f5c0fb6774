// Waiting on a condition in tests: polled every few milliseconds up to a
// generous limit, so a slow machine passes and a fault fails instead of
// hanging.
#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace nesk::test {

// Whether the condition came true within the limit.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::minutes(1)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace nesk::test
