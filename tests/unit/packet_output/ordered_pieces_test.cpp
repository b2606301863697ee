// The pool on its own, with pieces that carry nothing but their number: whatever order the
// workers finish in, the writer gets every piece once, formatted, in the order read, and a
// piece is read only into a buffer the writer is done with; a failure anywhere stops the pool
// where one thread reading, formatting and writing in turn would have stopped, with its
// message.
#include "packet_output/ordered_pieces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/thread_count.h"

namespace {

constexpr unsigned kWorkerCounts[] = {1, 2, 3, 8};

// Formatting slower for some pieces than for others, so that later pieces come back first.
void unevenWork(uint64_t n) {
  if (n % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200 + 100 * (n % 5)));
}

// Which step fails at which piece; none when the piece is past the end.
struct Failures {
  uint64_t read_at = UINT64_MAX;
  uint64_t format_at = UINT64_MAX;
  uint64_t write_at = UINT64_MAX;
};

// Runs the pool over pieces 0 .. count-1, each marked by its number in first_row and by its
// formatting in rows, and checks every hand-over on the way.
class PieceRun {
 public:
  PieceRun(unsigned workers, uint64_t count, Failures failures)
      : workers_(workers), count_(count), failures_(failures) {}

  // The message of the failure that reached the caller, or "" when every piece was written.
  std::string run() {
    std::string message;
    try {
      processPiecesInOrder(
          workers_, [&](CsvPiece& piece) { return read(piece); }, [&](CsvPiece& piece) { format(piece); },
          [&](const CsvPiece& piece) { write(piece); });
    } catch (const std::runtime_error& error) {
      message = error.what();
    }
    EXPECT_EQ(inside_.load(), 0) << "a step still runs after the pool returned";
    return message;
  }

  uint64_t written() const { return written_; }
  std::size_t buffers() const { return buffers_.size(); }

 private:
  struct Inside {
    explicit Inside(std::atomic<int>& count) : count_(count) { ++count_; }
    ~Inside() { --count_; }
    std::atomic<int>& count_;
  };

  bool read(CsvPiece& piece) {
    const Inside inside(inside_);
    EXPECT_FALSE(reading_.exchange(true)) << "two reads at once";
    const uint64_t n = reads_++;
    {
      const std::lock_guard lock(mutex_);
      EXPECT_TRUE(in_flight_.insert(&piece).second) << "piece " << n << " read into a buffer not yet written";
      buffers_.insert(&piece);
    }
    // The pool's memory is taken whole at its start, not as the pieces grow.
    if (workers_ > 1) {
      EXPECT_EQ(piece.ch1.size(), kCsvPieceRows) << "piece " << n << " read into a buffer not reserved";
    }
    reading_ = false;
    if (n == failures_.read_at) throw std::runtime_error("read " + std::to_string(n));
    if (n == count_) return false;
    piece.first_row = n;
    piece.rows = 0;
    return true;
  }

  void format(CsvPiece& piece) {
    const Inside inside(inside_);
    unevenWork(piece.first_row);
    if (piece.first_row == failures_.format_at)
      throw std::runtime_error("format " + std::to_string(piece.first_row));
    piece.rows = piece.first_row + 1;
  }

  // Called on the one writing thread only, so its counts need no lock.
  void write(const CsvPiece& piece) {
    const Inside inside(inside_);
    EXPECT_EQ(piece.first_row, written_) << "written out of order";
    EXPECT_EQ(piece.rows, piece.first_row + 1) << "written before it was formatted";
    if (piece.first_row == failures_.write_at) throw std::runtime_error("write " + std::to_string(piece.first_row));
    ++written_;
    const std::lock_guard lock(mutex_);
    in_flight_.erase(&piece);
  }

  const unsigned workers_;
  const uint64_t count_;
  const Failures failures_;
  std::atomic<int> inside_{0};
  std::atomic<bool> reading_{false};
  uint64_t reads_ = 0;  // the reads never overlap
  uint64_t written_ = 0;
  std::mutex mutex_;
  std::set<const CsvPiece*> in_flight_;  // read and not yet written
  std::set<const CsvPiece*> buffers_;
};

TEST(OrderedPieces, WritesEveryPieceInReadOrderFromAFixedSetOfBuffers) {
  for (unsigned workers : kWorkerCounts) {
    for (uint64_t count : {0u, 1u, 2u, 300u}) {
      SCOPED_TRACE(testing::Message() << workers << " worker(s), " << count << " piece(s)");
      PieceRun run(workers, count, {});
      EXPECT_EQ(run.run(), "");
      EXPECT_EQ(run.written(), count);
      EXPECT_LE(run.buffers(), workers == 1 ? 1u : workers + 2);
    }
  }
}

struct FailureCase {
  const char* name;
  Failures failures;
  const char* message;  // the one the caller gets
  uint64_t written;     // pieces written before it
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class OrderedPiecesFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(OrderedPiecesFailure, StopsWhereOneThreadWouldWithItsMessage) {
  const FailureCase& c = GetParam();
  const int threads = threadCount();
  for (unsigned workers : kWorkerCounts) {
    SCOPED_TRACE(testing::Message() << workers << " worker(s)");
    PieceRun run(workers, 40, c.failures);
    EXPECT_EQ(run.run(), c.message);
    EXPECT_EQ(run.written(), c.written);
    EXPECT_EQ(threadCountOnceSettled(threads), threads) << "a thread of the pool is left running";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrderedPiecesFailure,
    testing::Values(
        FailureCase{"FirstRead", {.read_at = 0}, "read 0", 0},
        FailureCase{"FirstFormat", {.format_at = 0}, "format 0", 0},
        FailureCase{"FirstWrite", {.write_at = 0}, "write 0", 0},
        FailureCase{"LaterRead", {.read_at = 17}, "read 17", 17},
        // Formatted while later pieces are read and formatted beside it.
        FailureCase{"LaterFormat", {.format_at = 12}, "format 12", 12},
        FailureCase{"LaterWrite", {.write_at = 9}, "write 9", 9},
        // The reader runs ahead: its failure comes before the writer reaches the earlier one.
        FailureCase{"FormatBeforeARead", {.read_at = 7, .format_at = 6}, "format 6", 6},
        FailureCase{"WriteBeforeAFormat", {.format_at = 8, .write_at = 5}, "write 5", 5},
        FailureCase{"WriteBeforeARead", {.read_at = 8, .write_at = 5}, "write 5", 5}),
    [](const testing::TestParamInfo<FailureCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace
