/*
 * Walks the trace bucket by bucket, passing each one's extremes to a PointList; an empty trace
 * returns early, leaving span untouched.
 */
#include "shared/min_max_reduction.h"

#include <algorithm>

#include "shared/min_max_scan.h"

std::vector<TracePoint> reduceMinMax(std::span<const double> samples, uint64_t bucket_count, ValueSpan* span) {
  using namespace min_max_scan;
  const uint64_t n = samples.size();
  if (n == 0) return {};
  PointList points(n, bucket_count);
  const uint64_t bucket = bucketLength(n, bucket_count);
  const auto value = [samples](uint64_t i) { return samples[i]; };
  // Ten samples in four buckets give length 3 and starts 0, 3, 6, 9.
  for (uint64_t start = 0; start < n; start += bucket)
    points.add(value, bucketExtremes(samples.data(), start, std::min(n, start + bucket), span));
  return points.finish(value, n);
}
