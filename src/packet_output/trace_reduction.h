#pragma once

#include <cstdint>
#include <vector>

#include "packet/packet.h"

struct TracePoint {
  uint64_t frame;  // frame index within the packet
  double value;    // volts, or 0.0 / 1.0 for DI1
};

// Length of ch1, lowered to ch2 with two channels and to di1 when a trace is present.
uint64_t frameCount(const Packet& packet);
std::vector<TracePoint> reduceMinMax(const std::vector<double>& samples, uint64_t bucket_count);
std::vector<double> magnitudeTrace(const Packet& packet);
// reduceMinMax(magnitudeTrace(packet), bucket_count), without building the whole trace.
std::vector<TracePoint> reduceMagnitudeMinMax(const Packet& packet, uint64_t bucket_count);
std::vector<TracePoint> di1StepPoints(const std::vector<uint8_t>& levels);
