#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Pieces of bytes from one producer handed, in order, to a sink on a thread of their own, so
// that a sink call that stalls (a file system busy with other writes, a long truncation) holds
// up that thread alone while the producer goes on, up to the bytes of the pool.
//
// The pool is one block of equal pieces taken and touched at construction, so that a run's
// memory is what it is from the start and no first touch of a page (a fault) falls into the
// producer's loop; nothing is allocated after construction. The piece freed last is taken
// first, so a sink that keeps up keeps a few pieces in the cache.
//
// The sink's first exception is kept and every later piece is dropped unwritten; the producer
// gets that exception from its next call of write, check or finish, and from every call after.
class BackgroundWriter {
 public:
  // Called on the writer's thread with each piece; it may throw to end the writing.
  using Sink = std::function<void(const char* data, std::size_t size)>;

  BackgroundWriter(std::size_t piece_size, std::size_t pieces, Sink sink);
  // Writes what is queued (nothing once the sink has failed), then ends the thread; never throws.
  ~BackgroundWriter() { stop(); }
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Copies size bytes (at most piece_size, none allowed) into a free piece and queues it. With
  // every piece queued the producer waits here until the sink has written one: the pool, not
  // the producer, bounds what a stall may hold up.
  void write(const char* data, std::size_t size);
  // Throws the sink's error, if it has failed.
  void check();
  // Waits until every piece queued so far is written, then throws the sink's error, if any.
  void finish();
  // As the destructor; nothing may be written after it.
  void stop() noexcept;

 private:
  struct Piece {
    char* data;
    std::size_t size;
  };

  void run();
  void throwIfFailed() const;  // with the mutex held

  std::unique_ptr<char[]> block_;
  Sink sink_;

  std::mutex mutex_;
  std::condition_variable queued_;  // a piece to write, or the stop
  std::condition_variable written_;  // a piece back in the pool
  std::vector<char*> free_;  // a stack: the piece last freed is the first taken
  std::vector<Piece> queue_;  // a ring of capacity `pieces`
  std::size_t head_ = 0;
  std::size_t count_ = 0;  // queued pieces, the one being written included
  std::exception_ptr error_;
  bool stopping_ = false;
  std::thread thread_;
};
