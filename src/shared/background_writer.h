#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Buffers of bytes from one producer handed, in order, to a sink on a thread of their own, so
// that a sink call that stalls (a file system busy with other writes, a long truncation) holds
// up that thread alone while the producer goes on, up to the bytes of the pool.
//
// The pool is one block of equal buffers taken and touched at construction, so that a run's
// memory is what it is from the start and no first touch of a page (a fault) falls into the
// producer's loop; nothing is allocated after construction. The buffer freed last is taken
// first, so a sink that keeps up keeps a few buffers in the cache.
//
// The sink's first exception is kept and every later buffer is dropped unwritten; the producer
// gets that exception from its next call of write, check or finish, and from every call after.
class BackgroundWriter {
 public:
  // Called on the writer's thread with each buffer; it may throw to end the writing.
  using Sink = std::function<void(const char* data, std::size_t size)>;

  BackgroundWriter(std::size_t buffer_size, std::size_t buffers, Sink sink);
  // Writes what is queued (nothing once the sink has failed), then ends the thread; never throws.
  ~BackgroundWriter() { stop(); }
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Copies size bytes (at most buffer_size, none allowed) into a free buffer and queues it. With
  // every buffer queued the producer waits here until the sink has written one: the pool, not
  // the producer, bounds what a stall may hold up.
  void write(const char* data, std::size_t size);
  // Throws the sink's error, if it has failed.
  void check();
  // Waits until every buffer queued so far is written, then throws the sink's error, if any.
  void finish();
  // As the destructor; nothing may be written after it.
  void stop() noexcept;

 private:
  struct Buffer {
    char* data;
    std::size_t size;
  };

  void run();
  void throwIfFailed() const;  // with the mutex held

  std::unique_ptr<char[]> block_;
  Sink sink_;

  std::mutex mutex_;
  std::condition_variable queued_;  // a buffer to write, or the stop
  std::condition_variable written_;  // a buffer back in the pool
  std::vector<char*> free_;  // a stack: the buffer last freed is the first taken
  std::vector<Buffer> queue_;  // a ring of capacity `buffers`
  std::size_t head_ = 0;
  std::size_t count_ = 0;  // queued buffers, the one being written included
  std::exception_ptr error_;
  bool stopping_ = false;
  std::thread thread_;
};
