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

// The workers and the pieces they share with the writer. Piece n of the sequence lives in
// slot n % slots; a slot goes free -> taken (being read, then formatted) -> ready (for the
// writer) -> free.
//
// Waking a sleeping thread costs the waker tens of microseconds on some machines, and the
// writer is the one thread that sets the pace. So workers that find no free slot sleep until
// half the slots are free again, and the writer wakes them all then, at once: woken one by
// one, each through the read of the one before, they would start their pieces a wake's delay
// apart and a few would do the work of all (8 workers formatted at twice one thread's speed
// that way). Reads go one at a time and take a tenth of a
// piece's formatting, so the wait for the turn to read is what is left to cut: a worker that
// starts a read wakes the next reader at once, and a worker waiting for the turn yields its
// processor a few thousand times (a few milliseconds at most, longer than a read of a piece
// from the page cache) before it sleeps, to be woken by the end of the read.
class PiecePool {
  static constexpr int kReadTurnSpins = 4000;

 public:
  using Read = std::function<bool(CsvPiece&)>;
  using Format = std::function<void(CsvPiece&)>;

  PiecePool(unsigned workers, const Read& read, const Format& format)
      : read_(read), format_(format), pieces_(std::size_t{workers} + 2), slots_(pieces_.size()) {
    // The pool's memory is then one figure, however long the capture was.
    for (CsvPiece& piece : pieces_) reserveWholePiece(piece);
    try {
      for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    } catch (...) {
      stop();
      throw;
    }
  }
  // Also the way out of a failure: the workers finish the piece in their hands and end.
  ~PiecePool() { stop(); }
  PiecePool(const PiecePool&) = delete;
  PiecePool& operator=(const PiecePool&) = delete;

  // The next piece in order once it is ready; nullptr after the last. Throws the failure of its
  // read or its formatting.
  const CsvPiece* next() {
    Slot& slot = slots_[written_ % slots_.size()];
    std::unique_lock lock(mutex_);
    while (slot.state != State::ready) {
      // The piece may wait for a worker that waits for free slots: they are free enough now.
      if (starved_) {
        starved_ = false;
        for_workers_.notify_one();
      }
      for_writer_.wait(lock);
    }
    if (slot.failure) std::rethrow_exception(slot.failure);
    if (slot.last) return nullptr;
    return &pieces_[written_ % slots_.size()];
  }

  // The piece next() gave is written; its slot takes a later one.
  void written() {
    bool wake = false;
    {
      const std::lock_guard lock(mutex_);
      slots_[written_ % slots_.size()].state = State::free;
      ++written_;
      if (starved_ && freeSlots() >= (slots_.size() + 1) / 2) {
        starved_ = false;
        wake = true;
      }
    }
    if (wake) for_workers_.notify_all();
  }

 private:
  enum class State { free, taken, ready };
  struct Slot {
    State state = State::free;
    bool last = false;  // no piece is left; this one holds no rows
    std::exception_ptr failure;
  };

  // Called with the lock held, as are the three below.
  std::size_t freeSlots() const { return static_cast<std::size_t>(written_ + slots_.size() - reads_); }

  // Whether this worker may read the next piece now; when no slot is free, the workers sleep
  // until the writer wakes them.
  bool mayRead() {
    if (reading_ || starved_) return false;
    if (freeSlots() != 0) return true;
    starved_ = true;
    return false;
  }

  void finish(Slot& slot, std::exception_ptr failure) {
    slot.failure = std::move(failure);
    slot.state = State::ready;
    for_writer_.notify_one();
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      for (int spins = 0; !stopping_ && !read_ended_ && !mayRead();) {
        if (reading_ && !starved_ && spins++ < kReadTurnSpins) {
          lock.unlock();
          std::this_thread::yield();
          lock.lock();
          continue;
        }
        for_workers_.wait(lock);
      }
      if (stopping_ || read_ended_) return;
      const std::size_t at = reads_++ % slots_.size();
      Slot& slot = slots_[at];
      slot.state = State::taken;
      reading_ = true;
      lock.unlock();
      for_workers_.notify_one();  // the next reader, to be awake when this read ends
      bool more = false;
      std::exception_ptr failure;
      try {
        more = read_(pieces_[at]);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      reading_ = false;
      if (!more || failure) {
        read_ended_ = true;
        slot.last = true;
        finish(slot, failure);
        for_workers_.notify_all();
        return;
      }
      if (mayRead()) for_workers_.notify_one();  // the next reader
      lock.unlock();
      try {
        format_(pieces_[at]);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      finish(slot, failure);
    }
  }

  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    for_workers_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  const Read& read_;
  const Format& format_;
  std::vector<CsvPiece> pieces_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable for_workers_;
  std::condition_variable for_writer_;
  uint64_t reads_ = 0;    // pieces taken for reading
  uint64_t written_ = 0;  // pieces written
  bool reading_ = false;  // a worker is reading: reads go one at a time, front to back
  bool starved_ = false;  // workers sleep until the writer frees slots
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
