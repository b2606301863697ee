#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

// Syncs a writer's files on a thread of its own, so that a sync that takes long (a disk busy
// with other writes) never holds up the thread that writes: that thread only marks the files
// dirty after each write, and the syncer syncs once, waits for the next mark, and leaves at
// least `spacing` between the start of one sync and the next, so that a run of small writes
// costs a few syncs a second rather than one a write. What was written before a mark is thus on
// the disk at most spacing plus one sync after it.
//
// The sync's first exception is kept and no sync follows it; the writer gets it from its next
// call of check or finish.
class BackgroundSync {
 public:
  // Called on the syncer's thread; it may throw to end the syncing.
  using Sync = std::function<void()>;

  BackgroundSync(std::chrono::milliseconds spacing, Sync sync);
  // Ends the thread after a last sync of what is still dirty; never throws.
  ~BackgroundSync() { stop(); }
  BackgroundSync(const BackgroundSync&) = delete;
  BackgroundSync& operator=(const BackgroundSync&) = delete;

  // What was written so far wants syncing. Never waits for a sync.
  void markDirty();
  // Throws the sync's error, if it has failed.
  void check();
  // Ends the thread after a last sync of what is still dirty, then throws the sync's error, if any.
  void finish();
  // As the destructor; nothing may be marked after it.
  void stop() noexcept;

 private:
  void run();

  std::chrono::milliseconds spacing_;
  Sync sync_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool dirty_ = false;
  bool stopping_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};
