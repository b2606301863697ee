#include "packet_output/ordered_pieces.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/processors.h"

unsigned defaultPieceWorkers() { return std::clamp(platform::usableProcessors(), 1u, 8u); }

namespace {

// Three roles: one thread reads the pieces in order into free slots, the workers format them,
// the calling thread writes them in order. Piece n lives in slot n % slots. Each role sleeps on
// a condition of its own, so that every wake is one the woken thread waits for.
class PiecePool {
 public:
  using Read = std::function<bool(CsvPiece&)>;
  using Format = std::function<void(CsvPiece&)>;

  PiecePool(unsigned workers, const Read& read, const Format& format)
      : read_(read), format_(format), pieces_(std::size_t{workers} + 2), slots_(pieces_.size()) {
    // The pool's memory is then one figure, however long the capture was.
    for (CsvPiece& piece : pieces_) reserveWholePiece(piece);
    try {
      threads_.emplace_back([this] { readAll(); });
      for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { formatAll(); });
    } catch (...) {
      stop();
      throw;
    }
  }
  // Also the way out of a failure: every thread finishes the piece in its hands and ends.
  ~PiecePool() { stop(); }
  PiecePool(const PiecePool&) = delete;
  PiecePool& operator=(const PiecePool&) = delete;

  // The next piece in order once it is ready; nullptr after the last. Throws the failure of its
  // read or its formatting.
  const CsvPiece* next() {
    std::unique_lock lock(mutex_);
    const Slot& slot = slots_[written_ % slots_.size()];
    for_writer_.wait(lock, [&] { return slot.ready; });
    if (slot.failure) std::rethrow_exception(slot.failure);
    if (slot.last) return nullptr;
    return &pieces_[written_ % slots_.size()];
  }

  // The piece next() gave is written; its slot takes a later one.
  void written() {
    {
      const std::lock_guard lock(mutex_);
      slots_[written_ % slots_.size()].ready = false;
      ++written_;
    }
    for_reader_.notify_one();
  }

 private:
  struct Slot {
    bool ready = false;  // for the writer
    bool last = false;   // no piece is left; this one holds no rows
    std::exception_ptr failure;
  };

  // The end of the pieces and a failing read go to the writer as a last slot that no worker takes.
  void readAll() {
    std::unique_lock lock(mutex_);
    for (;;) {
      for_reader_.wait(lock, [&] { return stopping_ || reads_ - written_ < slots_.size(); });
      if (stopping_) return;
      Slot& slot = slots_[reads_ % slots_.size()];
      CsvPiece& piece = pieces_[reads_ % slots_.size()];
      lock.unlock();
      bool more = false;
      std::exception_ptr failure;
      try {
        more = read_(piece);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (!more || failure) {
        slot.failure = std::move(failure);
        slot.last = true;
        slot.ready = true;
        read_ended_ = true;
        lock.unlock();
        for_workers_.notify_all();
        for_writer_.notify_one();
        return;
      }
      ++reads_;
      // Woken after the unlock, so that the worker does not wait for this thread's lock.
      lock.unlock();
      for_workers_.notify_one();
      lock.lock();
    }
  }

  // Oldest piece first, so that the one the writer waits for is never left behind later ones.
  void formatAll() {
    std::unique_lock lock(mutex_);
    for (;;) {
      for_workers_.wait(lock, [&] { return stopping_ || read_ended_ || formats_ < reads_; });
      if (stopping_ || formats_ == reads_) return;
      const uint64_t n = formats_++;
      Slot& slot = slots_[n % slots_.size()];
      lock.unlock();
      std::exception_ptr failure;
      try {
        format_(pieces_[n % slots_.size()]);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      slot.failure = std::move(failure);
      slot.ready = true;
      if (n != written_) continue;  // the writer waits for no other piece
      lock.unlock();
      for_writer_.notify_one();
      lock.lock();
    }
  }

  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    for_reader_.notify_one();
    for_workers_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  const Read& read_;
  const Format& format_;
  std::vector<CsvPiece> pieces_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable for_reader_;   // a slot was written
  std::condition_variable for_workers_;  // a piece was read, or the reads ended
  std::condition_variable for_writer_;   // the writer's next piece is ready
  uint64_t reads_ = 0;    // pieces read, the last one apart
  uint64_t formats_ = 0;  // pieces taken for formatting
  uint64_t written_ = 0;  // pieces written
  bool read_ended_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // last: started once everything they use exists
};

}  // namespace

void processPiecesInOrder(unsigned workers, const std::function<bool(CsvPiece&)>& read,
                          const std::function<void(CsvPiece&)>& format,
                          const std::function<void(const CsvPiece&)>& write) {
  if (workers <= 1) {
    CsvPiece piece;
    while (read(piece)) {
      format(piece);
      write(piece);
    }
    return;
  }
  PiecePool pool(workers, read, format);
  while (const CsvPiece* piece = pool.next()) {
    write(*piece);
    pool.written();
  }
}
