#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace sim {

// How long the caller kept away between two X502_Recv calls of one stream, from the return of
// one to the entry of the next: that is when the module's buffer fills and nobody drains it,
// so it is what must stay well below the buffer's span. Time spent waiting inside X502_Recv
// drains as words come and is not counted; the longest entry-to-entry gap is kept beside it.
class RecvGapRecord {
 public:
  using Clock = std::chrono::steady_clock;
  // Gaps of at most 1 ms, then of at most 2, 4, ... ms.
  static constexpr std::size_t kBucketCount = 32;

  // Null when E502_SIM_RECV_GAPS is unset or empty.
  static std::optional<RecvGapRecord> fromEnvironment();

  explicit RecvGapRecord(std::string path) : path_(std::move(path)) {}

  // A new stream: its first receive follows no earlier one.
  void restart();
  // Whether a stream was recorded, so that a module that never streamed leaves the file alone.
  bool begun() const { return begun_; }
  void entered(Clock::time_point now);
  void returned(Clock::time_point now);

  // Replaces the file with the histogram of every gap so far; says on standard error when it
  // cannot.
  void write() const;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool begun_ = false;
  std::optional<Clock::time_point> last_entry_;
  std::optional<Clock::time_point> last_return_;
  std::array<uint64_t, kBucketCount> buckets_{};
  uint64_t gaps_ = 0;
  Clock::duration max_{};
  Clock::duration max_entry_to_entry_{};
};

}  // namespace sim
