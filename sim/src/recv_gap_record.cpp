#include "recv_gap_record.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

double milliseconds(RecvGapRecord::Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// 0 for at most 1 ms, k for more than 2^(k-1) and at most 2^k ms; the last bucket takes the rest.
std::size_t bucketOf(RecvGapRecord::Clock::duration gap) {
  std::size_t bucket = 0;
  for (auto bound = std::chrono::milliseconds(1); gap > bound && bucket + 1 < RecvGapRecord::kBucketCount; bound *= 2)
    ++bucket;
  return bucket;
}

}  // namespace

std::optional<RecvGapRecord> RecvGapRecord::fromEnvironment() {
  const char* path = std::getenv("E502_SIM_RECV_GAPS");
  if (path == nullptr || path[0] == '\0') return std::nullopt;
  return RecvGapRecord(path);
}

void RecvGapRecord::restart() {
  begun_ = true;
  last_entry_.reset();
  last_return_.reset();
}

void RecvGapRecord::entered(Clock::time_point now) {
  if (last_return_) {
    const Clock::duration gap = now - *last_return_;
    ++buckets_[bucketOf(gap)];
    ++gaps_;
    max_ = std::max(max_, gap);
  }
  if (last_entry_) max_entry_to_entry_ = std::max(max_entry_to_entry_, now - *last_entry_);
  last_entry_ = now;
}

void RecvGapRecord::returned(Clock::time_point now) { last_return_ = now; }

void RecvGapRecord::write() const {
  std::FILE* file = std::fopen(path_.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "Simulated E-502: cannot write the receive gaps to %s\n", path_.c_str());
    return;
  }
  std::fprintf(file, "# gaps between X502_Recv calls, from the return of one to the entry of the next\n");
  std::fprintf(file, "gaps %llu\n", static_cast<unsigned long long>(gaps_));
  std::fprintf(file, "max_ms %.3f\n", milliseconds(max_));
  std::fprintf(file, "entry_to_entry_max_ms %.3f\n", milliseconds(max_entry_to_entry_));
  // Every bucket up to the one that holds the longest gap, so the list ends where the tail does.
  const std::size_t last = gaps_ == 0 ? 0 : bucketOf(max_);
  for (std::size_t b = 0; b <= last; ++b)
    std::fprintf(file, "<=%llums %llu\n", 1ull << b, static_cast<unsigned long long>(buckets_[b]));
  const bool written = std::ferror(file) == 0;
  if (std::fclose(file) != 0 || !written)
    std::fprintf(stderr, "Simulated E-502: cannot write the receive gaps to %s\n", path_.c_str());
}

}  // namespace sim
