// The syncer: a mark never waits for a sync under way, marks made meanwhile are taken by one
// more sync, syncs start at least the spacing apart until the end, finish syncs what is still dirty, and a
// failed sync is told by check and finish and ends the syncing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "shared/background_sync.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(BackgroundSync, MarksDuringASlowSyncCostOneMoreSync) {
  std::atomic<bool> release{false};
  std::atomic<bool> in_sync{false};
  std::atomic<int> syncs{0};
  BackgroundSync syncer(milliseconds(0), [&] {
    in_sync = true;
    while (!release) std::this_thread::yield();
    ++syncs;
  });
  syncer.markDirty();
  while (!in_sync) std::this_thread::yield();
  // The sync holds until released, so these marks return only if they never wait for it.
  for (int k = 0; k < 100; ++k) syncer.markDirty();
  release = true;
  syncer.finish();
  EXPECT_EQ(syncs, 2);
}

TEST(BackgroundSync, SyncsStartAtLeastTheSpacingApart) {
  std::mutex mutex;
  std::vector<steady_clock::time_point> starts;
  BackgroundSync syncer(milliseconds(50), [&] {
    const std::lock_guard lock(mutex);
    starts.push_back(steady_clock::now());
  });
  const auto end = steady_clock::now() + milliseconds(300);
  while (steady_clock::now() < end) {
    syncer.markDirty();
    std::this_thread::sleep_for(milliseconds(1));
  }
  syncer.finish();
  const std::lock_guard lock(mutex);
  // The last sync, of what was still dirty at the end, comes at once.
  ASSERT_GE(starts.size(), 3u);
  for (std::size_t k = 1; k + 1 < starts.size(); ++k) EXPECT_GE(starts[k] - starts[k - 1], milliseconds(50));
}

TEST(BackgroundSync, FinishSyncsOnlyWhatIsDirty) {
  std::atomic<int> syncs{0};
  {
    BackgroundSync untouched(milliseconds(0), [&] { ++syncs; });
    untouched.finish();
  }
  EXPECT_EQ(syncs, 0);
  {
    // Marked just before the end, within the spacing of the first sync: the end still syncs it.
    BackgroundSync syncer(milliseconds(10000), [&] { ++syncs; });
    syncer.markDirty();
    while (syncs == 0) std::this_thread::yield();
    syncer.markDirty();
  }
  EXPECT_EQ(syncs, 2);
}

TEST(BackgroundSync, AFailedSyncIsToldAndEndsTheSyncing) {
  std::atomic<int> syncs{0};
  BackgroundSync syncer(milliseconds(0), [&] {
    ++syncs;
    throw std::runtime_error("Cannot write CSV: a.csv (Input/output error)");
  });
  EXPECT_NO_THROW(syncer.check());
  syncer.markDirty();
  while (syncs == 0) std::this_thread::yield();
  for (int k = 0; k < 10; ++k) syncer.markDirty();
  try {
    syncer.finish();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Cannot write CSV: a.csv (Input/output error)");
  }
  EXPECT_THROW(syncer.check(), std::runtime_error);
  EXPECT_EQ(syncs, 1);
}

}  // namespace
