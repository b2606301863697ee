#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "packet/capture_stats.h"
#include "packet/packet_assembler.h"
#include "packet/packet_device_setup.h"
#include "packet/packet_tool_config.h"
#include "shared/device_connection.h"
#include "shared/pairing_queue.h"
#include "shared/tick_source.h"

// One receive call's worth of room: the larger of recv_block and step_words, allocated once.
struct WorkBuffers {
  explicit WorkBuffers(uint32_t size) : raw(size), adc(size), din(size) {}
  std::vector<uint32_t> raw;
  std::vector<double> adc;
  std::vector<uint32_t> din;
};

// Each ADC sample goes with the DIN word taken with it.
using PairingQueues = PairingQueue<1>;

// Pairs one decoded block into the assembler, the queued values first, until the assembler is
// done; what is left waits in the queues.
void pairDecodedBlock(PairingQueues& queues, std::span<const double> adc, std::span<const uint32_t> din,
                      PacketAssembler& assembler);

// Receives, decodes and pairs blocks into the assembler until the packet limit or a stop
// request ends the run.
class ReceiveLoop {
 public:
  // Allocates room for one receive call: the larger of recv_block and step_words.
  ReceiveLoop(const DeviceConnection& device, const PacketToolConfig& config, const DeviceRates& rates,
              TickSource now);
  // start_wait_ms is counted from the call.
  void run(PacketAssembler& assembler, CaptureStats& stats);
  // Whether the first ADC sample has arrived, so that the caller of a run that failed knows
  // whether the failure came while a capture was under way.
  bool firstAdcSeen() const { return first_adc_seen_; }
  // Whether a stop request ended the run before its packet limit or its one packet did.
  bool stoppedByUser() const { return stopped_by_user_; }

 private:
  const DeviceConnection& device_;
  const PacketToolConfig& config_;
  DeviceRates rates_;
  TickSource now_;
  WorkBuffers buffers_;
  PairingQueues queues_;
  bool first_adc_seen_ = false;
  bool stopped_by_user_ = false;
};
