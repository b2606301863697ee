#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "record/packet.h"

struct TracePoint {
  uint64_t frame;  // frame index within the packet
  double value;    // volts, or 0.0 / 1.0 for DI1
};

// The smallest and largest sample a reduction compared, as a scan that skips NaNs finds them.
// A bucket that begins with a NaN compares none of its other samples; complete is then false.
struct ValueSpan {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  bool complete = true;
};

// span, when given, receives the extremes of the samples.
std::vector<TracePoint> reduceMinMax(const std::vector<double>& samples, uint64_t bucket_count,
                                     ValueSpan* span = nullptr);
std::vector<double> magnitudeTrace(const Packet& packet);
// reduceMinMax(magnitudeTrace(packet), bucket_count), without building the whole trace.
// square_span, when given, receives the extremes of the sums of squares under the roots (or sums
// with the same roots).
std::vector<TracePoint> reduceMagnitudeMinMax(const Packet& packet, uint64_t bucket_count,
                                              ValueSpan* square_span = nullptr);
// What reduceMinMax gives for ch1 and ch2 and reduceMagnitudeMinMax for the magnitude (ch2 and
// magnitude empty with one channel, magnitude also unless asked for), with the spans they
// compared. When ch1 and ch2 hold exactly the frame count, one pass over the buckets does all three.
struct PacketReduction {
  std::vector<TracePoint> ch1;
  std::vector<TracePoint> ch2;
  std::vector<TracePoint> magnitude;
  ValueSpan ch1_span;
  ValueSpan ch2_span;
  ValueSpan square_span;
};
PacketReduction reducePacket(const Packet& packet, uint64_t bucket_count, bool with_magnitude);
std::vector<TracePoint> di1StepPoints(const std::vector<uint8_t>& levels);
