#pragma once

#include <cstdint>
#include <vector>

#include "record/packet.h"
#include "shared/min_max_reduction.h"

// A packet's traces: TracePoint frames count within the packet, values are volts (0.0 / 1.0 for DI1).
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
