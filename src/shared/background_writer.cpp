/*
 * Buffers circulate between a free stack and a ring: write pops one, fills it and queues it, and
 * run hands the oldest to the sink and pushes it back. One mutex guards both containers, the
 * counters, the error and the stop flag. It is released during the sink call, so the producer can
 * go on queueing.
 */
#include "shared/background_writer.h"

#include <cstring>
#include <utility>

BackgroundWriter::BackgroundWriter(std::size_t buffer_size, std::size_t buffers, Sink sink)
    : block_(std::make_unique_for_overwrite<char[]>(buffer_size * buffers)),
      sink_(std::move(sink)),
      queue_(buffers) {
  std::memset(block_.get(), 0, buffer_size * buffers);
  free_.reserve(buffers);
  // Pushed from last to first, so the block's lowest buffer is taken first.
  for (std::size_t k = buffers; k > 0; --k) free_.push_back(block_.get() + (k - 1) * buffer_size);
  thread_ = std::thread([this] { run(); });
}

void BackgroundWriter::throwIfFailed() const {
  if (error_) std::rethrow_exception(error_);
}

void BackgroundWriter::write(const char* data, std::size_t size) {
  std::unique_lock lock(mutex_);
  throwIfFailed();
  written_.wait(lock, [this] { return !free_.empty(); });
  throwIfFailed();
  char* const buffer = free_.back();
  free_.pop_back();
  // The copy is made with the mutex held: at most a buffer, and the writer takes the mutex only
  // between buffers.
  if (size > 0) std::memcpy(buffer, data, size);
  // With 4 buffers, head_ 3 and count_ 2 the slot is (3 + 2) % 4 = 1; a free buffer in hand means
  // the ring has a free slot.
  queue_[(head_ + count_) % queue_.size()] = {buffer, size};
  ++count_;
  lock.unlock();
  queued_.notify_one();
}

void BackgroundWriter::check() {
  const std::lock_guard lock(mutex_);
  throwIfFailed();
}

void BackgroundWriter::finish() {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [this] { return count_ == 0; });
  throwIfFailed();
}

void BackgroundWriter::stop() noexcept {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  if (thread_.joinable()) thread_.join();
}

// The buffer stays counted while the sink writes it, so that finish waits for it too.
void BackgroundWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return count_ > 0 || stopping_; });
    if (count_ == 0) return;
    const Buffer buffer = queue_[head_];
    // After a failure buffers are still dequeued and freed, or a producer waiting in write or
    // finish would never wake.
    if (!error_) {
      lock.unlock();
      std::exception_ptr error;
      try {
        sink_(buffer.data, buffer.size);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      if (error) error_ = std::move(error);
    }
    head_ = (head_ + 1) % queue_.size();
    --count_;
    free_.push_back(buffer.data);
    written_.notify_one();
  }
}
