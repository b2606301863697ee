// Pieces written behind their producer: in order and intact through a small pool, the producer
// free while the sink stalls until the pool is taken, the sink's first error thrown in the
// producer with every later piece dropped, and the end never hanging or throwing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/background_writer.h"

namespace {

using namespace std::chrono_literals;

// Only a guard against a test that would otherwise hang: no correct run comes near it.
constexpr auto kHang = 20s;

// A sink that keeps every piece and, while held, waits inside its call, as a write to a busy
// file system does; it throws at piece throw_at.
class StallingSink {
 public:
  explicit StallingSink(bool held = false, std::size_t throw_at = SIZE_MAX) : held_(held), throw_at_(throw_at) {}

  BackgroundWriter::Sink get() {
    return [this](const char* data, std::size_t size) {
      std::unique_lock lock(mutex_);
      const std::size_t index = entered_++;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !held_; });
      if (index == throw_at_) throw std::runtime_error("Cannot write CSV: out.csv");
      pieces_.emplace_back(data, size);
      ++done_;
    };
  }

  void release() {
    const std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Whether the sink was called `count` times before the guard ran out.
  bool waitEntered(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHang, [&] { return entered_ >= count; });
  }
  std::size_t entered() {
    const std::lock_guard lock(mutex_);
    return entered_;
  }
  std::size_t done() {
    const std::lock_guard lock(mutex_);
    return done_;
  }
  std::vector<std::string> pieces() {
    const std::lock_guard lock(mutex_);
    return pieces_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_;
  std::size_t throw_at_;
  std::size_t entered_ = 0;
  std::size_t done_ = 0;
  std::vector<std::string> pieces_;
};

std::string pieceText(std::size_t index, std::size_t size) {
  std::string text(size, '.');
  for (std::size_t k = 0; k < size; ++k) text[k] = static_cast<char>('a' + (index * 7 + k) % 26);
  return text;
}

void write(BackgroundWriter& writer, const std::string& text) { writer.write(text.data(), text.size()); }

std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

// Far more pieces than the pool holds, of every size from none to a whole piece, so that each
// piece of the pool is taken again and again while others wait to be written.
TEST(BackgroundWriter, PiecesReachTheSinkInOrderAndIntactThroughASmallPool) {
  constexpr std::size_t piece_size = 16;
  StallingSink sink;
  BackgroundWriter writer(piece_size, 3, sink.get());
  std::vector<std::string> expected;
  for (std::size_t round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < 2000; ++i) {
      expected.push_back(pieceText(i, (i * 5 + round) % (piece_size + 1)));
      write(writer, expected.back());
    }
    // The writer goes on taking pieces after a finish.
    writer.finish();
    EXPECT_EQ(sink.pieces(), expected) << "after round " << round;
  }
}

// The sink stalls on the first piece: the producer hands on as many more as the pool has free
// pieces without waiting, and the next one only once the sink has written a piece.
TEST(BackgroundWriter, ProducerGoesOnWhileTheSinkStallsUntilThePoolIsTaken) {
  constexpr std::size_t pool = 4;
  StallingSink sink(true);
  BackgroundWriter writer(8, pool, sink.get());
  std::promise<void> pool_taken;
  std::promise<void> next_begun;
  std::size_t done_when_next_returned = 0;
  std::future<void> producer = std::async(std::launch::async, [&] {
    for (std::size_t i = 0; i < pool; ++i) write(writer, pieceText(i, 8));
    pool_taken.set_value();
    next_begun.set_value();
    write(writer, pieceText(pool, 8));
    done_when_next_returned = sink.done();
    writer.finish();
  });

  const bool taken = pool_taken.get_future().wait_for(kHang) == std::future_status::ready;
  EXPECT_TRUE(taken) << "the producer waited with pieces free";
  EXPECT_TRUE(sink.waitEntered(1));
  EXPECT_EQ(sink.entered(), 1u);
  EXPECT_EQ(sink.done(), 0u);
  next_begun.get_future().wait();
  sink.release();
  ASSERT_EQ(producer.wait_for(kHang), std::future_status::ready);
  producer.get();
  EXPECT_GE(done_when_next_returned, 1u) << "a piece was handed on with the pool all taken";
  std::vector<std::string> expected;
  for (std::size_t i = 0; i <= pool; ++i) expected.push_back(pieceText(i, 8));
  EXPECT_EQ(sink.pieces(), expected);
}

// The second piece fails while two more wait behind it: those are never written, and the
// producer gets the sink's own error from every call after it.
TEST(BackgroundWriter, FirstErrorIsThrownInTheProducerAndLaterPiecesAreDropped) {
  StallingSink sink(true, 1);
  BackgroundWriter writer(8, 8, sink.get());
  for (std::size_t i = 0; i < 4; ++i) write(writer, pieceText(i, 8));
  ASSERT_TRUE(sink.waitEntered(1));
  EXPECT_EQ(errorOf([&] { writer.check(); }), "") << "no error before the sink fails";
  sink.release();

  EXPECT_EQ(errorOf([&] { writer.finish(); }), "Cannot write CSV: out.csv");
  EXPECT_EQ(errorOf([&] { writer.check(); }), "Cannot write CSV: out.csv");
  EXPECT_EQ(errorOf([&] { write(writer, "late"); }), "Cannot write CSV: out.csv");
  EXPECT_EQ(errorOf([&] { writer.finish(); }), "Cannot write CSV: out.csv");
  EXPECT_EQ(sink.entered(), 2u);
  EXPECT_EQ(sink.pieces(), std::vector<std::string>{pieceText(0, 8)});
}

// A producer that never waits for the error meets it at its next write, however many pieces
// it had queued: the dropped pieces go back to the pool, so it is never left waiting for one.
TEST(BackgroundWriter, ProducerThatWritesOnMeetsTheErrorAtAWrite) {
  StallingSink sink(false, 0);
  BackgroundWriter writer(8, 2, sink.get());
  std::string error;
  for (std::size_t i = 0; i < 1000 && error.empty(); ++i) error = errorOf([&] { write(writer, pieceText(i, 8)); });
  EXPECT_EQ(error, "Cannot write CSV: out.csv");
  EXPECT_TRUE(sink.pieces().empty());
}

// The writer ends with pieces queued behind a stalled sink, through the destructor or stop,
// also while its producer unwinds: what was queued is written (nothing once the sink fails),
// the end throws nothing, and the thread is gone.
TEST(BackgroundWriter, EndWritesWhatIsQueuedAndNeverHangsOrThrows) {
  struct Case {
    const char* name;
    std::size_t throw_at;
    bool unwinding;
    std::size_t written;
  };
  const Case cases[] = {
      {"queued", SIZE_MAX, false, 3},
      {"queued, producer unwinding", SIZE_MAX, true, 3},
      {"sink throws at the first", 0, false, 0},
      {"sink throws at the second, producer unwinding", 1, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StallingSink sink(true, c.throw_at);
    std::future<void> end = std::async(std::launch::async, [&] {
      try {
        BackgroundWriter writer(8, 4, sink.get());
        for (std::size_t i = 0; i < 3; ++i) write(writer, pieceText(i, 8));
        if (c.unwinding) throw std::logic_error("the producer's own error");
      } catch (const std::logic_error&) {
      }
    });
    ASSERT_TRUE(sink.waitEntered(1));
    sink.release();
    ASSERT_EQ(end.wait_for(kHang), std::future_status::ready);
    EXPECT_NO_THROW(end.get());
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < c.written; ++i) expected.push_back(pieceText(i, 8));
    EXPECT_EQ(sink.pieces(), expected);
  }

  // Stopped by hand with the sink stalled, before the destructor, which then has nothing to do.
  StallingSink sink(true);
  auto writer = std::make_unique<BackgroundWriter>(8, 4, sink.get());
  write(*writer, "one");
  write(*writer, "two");
  ASSERT_TRUE(sink.waitEntered(1));
  std::future<void> stopped = std::async(std::launch::async, [&] { writer->stop(); });
  sink.release();
  ASSERT_EQ(stopped.wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(sink.pieces(), (std::vector<std::string>{"one", "two"}));
  writer.reset();
  EXPECT_EQ(sink.entered(), 2u);
}

}  // namespace
