#pragma once

#include <cstdint>

#include "record/packet.h"

// What the run knows of an emitted packet beside its samples, as its live snapshot shows it.
struct PacketFacts {
  uint64_t packets_seen = 0;        // emitted in the run so far, this one included
  double packets_per_second = 0.0;  // the run's average when it was emitted; 0 while warming up
  const char* close_reason = "";    // closeReasonText of why it closed
  uint64_t zeroed_samples = 0;      // of its stored samples, those set to 0 on a DI1 change
  uint64_t stored_samples = 0;
  uint64_t emitted_ms = 0;          // the monotonic tick it was emitted at, which paces the live files
  CloseReason close_code = CloseReason::stop_edge;  // of close_reason
  uint64_t first_adc_sample = 0;    // the stream's ADC sample number of its first sample, from 0
};
