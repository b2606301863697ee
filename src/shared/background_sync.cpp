/*
 * A loop on its own thread sleeps until a flag is set, clears the mark and syncs with the mutex
 * released. That mutex guards both flags and the kept error. A failed sync ends the loop, and
 * check rethrows its error on the caller's thread.
 */
#include "shared/background_sync.h"

#include <utility>

// thread_ is declared last, so everything run touches is initialized before it starts.
BackgroundSync::BackgroundSync(std::chrono::milliseconds spacing, Sync sync)
    : spacing_(spacing), sync_(std::move(sync)), thread_([this] { run(); }) {}

void BackgroundSync::markDirty() {
  {
    const std::lock_guard lock(mutex_);
    dirty_ = true;
  }
  changed_.notify_one();
}

void BackgroundSync::check() {
  const std::lock_guard lock(mutex_);
  if (error_) std::rethrow_exception(error_);
}

void BackgroundSync::finish() {
  stop();
  check();
}

void BackgroundSync::stop() noexcept {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_one();
  if (thread_.joinable()) thread_.join();
}

// The mark is taken before the sync starts, so that a write marked while it runs gets a sync
// of its own.
void BackgroundSync::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return dirty_ || stopping_; });
    if (!dirty_) return;
    dirty_ = false;
    lock.unlock();
    const auto started = std::chrono::steady_clock::now();
    std::exception_ptr error;
    try {
      sync_();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error) {
      error_ = std::move(error);
      return;
    }
    // Only a stop cuts this wait short: with 100 ms spacing, a 30 ms sync leaves 70 ms.
    if (!stopping_) changed_.wait_until(lock, started + spacing_, [this] { return stopping_; });
  }
}
