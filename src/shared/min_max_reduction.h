#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

struct TracePoint {
  uint64_t frame;  // index of the sample within the trace
  double value;
};

// The smallest and largest sample a reduction compared, as a scan that skips NaNs finds them.
// A bucket that begins with a NaN compares none of its other samples; complete is then false.
struct ValueSpan {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  bool complete = true;
};

// A trace cut into bucket_count buckets of equal length (the last one shorter), each kept as the
// first occurrences of its smallest and largest sample in index order (one point when they are
// the same sample), then the final sample: what a picture needs of a trace with more samples
// than it has pixel columns. span, when given, receives the extremes of the samples.
std::vector<TracePoint> reduceMinMax(std::span<const double> samples, uint64_t bucket_count,
                                     ValueSpan* span = nullptr);
