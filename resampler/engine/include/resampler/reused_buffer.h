#pragma once
// Working memory a thread keeps from one job to the next. A job takes its
// large buffers from its thread's store and gives them back when it ends,
// with their room and their contents, so that the notes a worker renders one
// after another write into pages it already has instead of taking fresh ones
// from the system, which come zero-filled and fault in one by one.
//
// A buffer taken holds whatever the job before left in it (or nothing): its
// user sets every value it reads, or sizes it with assign. Buffers are taken
// and given back in reverse order, so a job that takes the same buffers in
// the same order each time gets the same ones back.

#include <cstddef>
#include <utility>
#include <vector>

namespace resampler {

// Larger buffers are given back to the system when a job ends (notes of more
// than about 12 seconds), so a thread that once rendered a long note does not
// hold its memory for good.
inline constexpr size_t kMostReusedBytes = size_t{4} << 20;

template <class T>
class ReusedBuffer {
 public:
  ReusedBuffer() {
    Store& store = store_of_thread();
    // Room for every buffer out, so that giving this one back cannot fail.
    store.free.reserve(store.free.size() + store.out + 1);
    if (!store.free.empty()) {
      buffer_ = std::move(store.free.back());
      store.free.pop_back();
    }
    ++store.out;
  }
  ~ReusedBuffer() {
    Store& store = store_of_thread();
    --store.out;
    if (buffer_.capacity() * sizeof(T) > kMostReusedBytes) return;
    store.free.push_back(std::move(buffer_));
  }
  ReusedBuffer(const ReusedBuffer&) = delete;
  ReusedBuffer& operator=(const ReusedBuffer&) = delete;

  std::vector<T>& operator*() { return buffer_; }
  std::vector<T>* operator->() { return &buffer_; }
  const std::vector<T>& operator*() const { return buffer_; }
  const std::vector<T>* operator->() const { return &buffer_; }

 private:
  struct Store {
    std::vector<std::vector<T>> free;
    size_t out = 0;
  };
  static Store& store_of_thread() {
    thread_local Store store;
    return store;
  }
  std::vector<T> buffer_;
};

}  // namespace resampler
