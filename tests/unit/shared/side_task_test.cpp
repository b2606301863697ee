// A task on the side thread: it runs while the caller goes on, wait() returns once it ended and
// throws what it threw, and the thread takes task after task.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "shared/side_task.h"

namespace {

TEST(SideTask, RunsBesideTheCallerAndTellsItsError) {
  SideTask side;
  std::atomic<bool> release{false};
  std::atomic<int> runs{0};
  side.start([&] {
    while (!release) std::this_thread::yield();
    ++runs;
  });
  // The task waits for the caller, so it can only end if it runs on another thread.
  release = true;
  side.wait();
  EXPECT_EQ(runs, 1);

  side.start([] { throw std::runtime_error("Cannot write HDF5 file: a.h5 (File too large)"); });
  try {
    side.wait();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Cannot write HDF5 file: a.h5 (File too large)");
  }
  // The error is told once; the next task runs as any other.
  side.start([&] { ++runs; });
  side.wait();
  EXPECT_EQ(runs, 2);
}

TEST(SideTask, EndingWaitsForATaskStillRunning) {
  std::atomic<int> runs{0};
  {
    SideTask side;
    side.start([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++runs;
    });
  }
  EXPECT_EQ(runs, 1);
}

}  // namespace
