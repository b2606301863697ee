/*
 * Pulls raw words from the device, decodes them into ADC samples and DIN words, pairs the two and
 * feeds the pairs to the PacketAssembler. ReceiveLoop::run repeats this until the packet limit, a
 * stop request or a finished assembler ends it, or a failure leaves as an exception. The work
 * buffers are reused on each pass, while values without a partner wait in the queues for a later
 * one. Missing first data is an error after start_wait_ms, but a later gap only brings a warning
 * from StallWatch.
 */
#include "packet/receive_loop.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/console_stop.h"
#include "shared/vendor_arguments.h"
#include "shared/vendor_status.h"

namespace {

// A lasting mismatch of decoded ADC and DIN counts becomes an error, not unbounded memory.
constexpr std::size_t kMaxBacklog = 1000000;

std::string firstDataTimeoutMessage(const PacketToolConfig& config) {
  std::ostringstream message;
  message << "Timeout before first ADC data. start=" << syncModeName(config.start, true)
          << ", clock=" << syncModeName(config.clock, false) << ". ";
  if (config.start == SyncMode::conv_in) {
    message << "With start:start_in the module waits for START_IN after StreamsStart(); until that condition "
               "occurs the external clock is ignored. ";
  } else if (config.start == SyncMode::internal) {
    message << "Start is immediate, so this usually means there is no valid external clock on the selected clock "
               "line. ";
  } else {
    message << "This usually means the selected start condition did not occur after StreamsStart(), or no valid "
               "external clock arrived afterwards. ";
  }
  message << "For a quick clock-only check, try start:immediate. If you use a separate start pulse, it must arrive "
             "after the program starts waiting. You can also increase start_wait_ms.";
  return message.str();
}

// The rates are added because ADC samples and DIN words share one input stream: 125000 Hz each
// makes 250000 words/s.
std::string overflowMessage(const VendorApi& api, const DeviceRates& rates) {
  std::ostringstream message;
  message << "Process ADC+DIN data: " << describeStatus(api, kStatusBufferOverflow)
          << ". Current ADC rate=" << rates.adc_rate << " Hz, DIN rate=" << rates.din_rate
          << " Hz, combined input=" << rates.adc_rate + rates.din_rate
          << " words/s. Try larger recv_block/buffer_words/step_words, a longer "
          << "live_update_period_ms, or a lower sample_clock_hz / DIN load.";
  return message.str();
}

// After the first data, a stream that brings nothing for this long is worth telling the user
// about: a lasting gap usually means the clock stopped.
constexpr uint64_t kStallWarningMs = 5000;

std::string stallWarning(SyncMode clock) {
  // Stays null for the internal clock, which has no input line to check; the text then speaks of
  // the module instead.
  const char* line = nullptr;
  if (clock == SyncMode::di_syn1_rise || clock == SyncMode::di_syn1_fall) line = "DI_SYN1";
  if (clock == SyncMode::di_syn2_rise || clock == SyncMode::di_syn2_fall) line = "DI_SYN2";
  if (clock == SyncMode::conv_in) line = "CONV_IN";
  // The 5 s is typed into the text, so it has to change together with kStallWarningMs.
  std::string text = "Warning: no data from the module for 5 s ";
  text += line == nullptr ? std::string("(module stalled?)") : std::string("(is the clock on ") + line + " running?)";
  return text + "\n";
}

// Watches the gaps between receives that brought data; warns once per gap that reaches
// kStallWarningMs and says when the data came back.
class StallWatch {
 public:
  explicit StallWatch(SyncMode clock) : clock_(clock) {}

  // The message needs the old last_data_, so it is built before the update: a gap from tick 1000
  // to 8250 prints 7.250 s.
  void dataArrived(uint64_t tick) {
    if (warned_) {
      std::ostringstream line;
      line << "Data from the module again after " << std::fixed << std::setprecision(3)
           << static_cast<double>(tick - last_data_) / 1000.0 << " s\n";
      std::cerr << line.str() << std::flush;
      warned_ = false;
    }
    last_data_ = tick;
  }

  // last_data_ starts at 0, so run calls this only once data has arrived; before that the gap
  // would be measured from tick 0.
  void nothingArrived(uint64_t tick) {
    if (warned_ || tick - last_data_ < kStallWarningMs) return;
    std::cerr << stallWarning(clock_) << std::flush;
    warned_ = true;
  }

 private:
  SyncMode clock_;
  uint64_t last_data_ = 0;
  bool warned_ = false;
};

}  // namespace

void pairDecodedBlock(PairingQueues& queues, std::span<const double> adc, std::span<const uint32_t> din,
                      PacketAssembler& assembler) {
  queues.pair(adc, din, [&assembler](const double* samples, const uint32_t* words, std::size_t count) {
    return assembler.processPairs(samples, words, count);
  });
}

// device and config are kept by reference and must outlive the loop; rates is copied.
ReceiveLoop::ReceiveLoop(const DeviceConnection& device, const PacketToolConfig& config, const DeviceRates& rates,
                         TickSource now)
    : device_(device),
      config_(config),
      rates_(rates),
      now_(std::move(now)),
      buffers_(std::max(config.recv_block, config.step_words)),
      queues_(std::max(config.recv_block, config.step_words)) {}

void ReceiveLoop::run(PacketAssembler& assembler, CaptureStats& stats) {
  const VendorApi& api = device_.api();
  const X502Handle handle = device_.handle();
  const auto block = static_cast<uint32_t>(buffers_.raw.size());
  const uint64_t first_data_wait_start = now_();
  first_adc_seen_ = false;
  StallWatch stall(config_.clock);

  while (true) {
    // Tested before the stop request, so a run that has reached its limit is not marked as stopped
    // by the user.
    if (config_.packet_limit != 0 && stats.total.packets >= config_.packet_limit) break;
    if (platform::stopRequested()) {
      if (assembler.packetOpen()) assembler.finishPacket(CloseReason::user_stop);
      stopped_by_user_ = true;
      break;
    }

    // Take whatever the driver already holds without waiting; otherwise wait for a full request.
    uint32_t count = config_.recv_block;
    uint32_t timeout_ms = config_.recv_timeout_ms;
    uint32_t ready = 0;
    // A failed query is not an error here; the pass falls back to a waiting receive of recv_block
    // words.
    if (api.X502_GetRecvReadyCount(handle, &ready) == 0 && ready > 0) {
      // Capped at the buffer size: with 50000 words ready and room for 32768, the rest is left for
      // a later pass.
      count = std::min(ready, block);
      timeout_ms = 0;
    }
    const int32_t received = api.X502_Recv(handle, buffers_.raw.data(), count, timeout_ms);
    if (received < 0) throw std::runtime_error("X502_Recv failed: " + describeStatus(api, received));
    if (received == 0) {
      // The wait runs until an ADC sample is decoded, so DIN words alone do not end it, but it is
      // tested only when a receive comes back empty.
      if (!first_adc_seen_ && now_() - first_data_wait_start >= config_.start_wait_ms)
        throw std::runtime_error(firstDataTimeoutMessage(config_));
      if (first_adc_seen_) stall.nothingArrived(now_());
    } else {
      stall.dataArrived(now_());
      stats.addRawWords(static_cast<uint64_t>(received));
      // Both counts carry the buffer room into the decoder and the number decoded out of it, so
      // they are set afresh for each block.
      uint32_t adc_count = block;
      uint32_t din_count = block;
      const int32_t status = api.X502_ProcessData(handle, buffers_.raw.data(), static_cast<uint32_t>(received),
                                                  kProcessInVolts, buffers_.adc.data(), &adc_count, buffers_.din.data(),
                                                  &din_count);
      // Picked out before checkStatus so that the message can carry the rates and the settings to
      // try.
      if (status == kStatusBufferOverflow) throw std::runtime_error(overflowMessage(api, rates_));
      checkStatus(api, status, "Process ADC+DIN data");

      if (adc_count != 0 || din_count != 0) {
        if (adc_count != 0) first_adc_seen_ = true;
        // Tested before pairing, so a block that would pass the limit is not queued at all.
        if (queues_.wouldExceed(kMaxBacklog, adc_count, din_count))
          throw std::runtime_error("Internal backlog grew too large while aligning ADC and DIN samples");
        stats.addDecoded(adc_count, din_count);
        pairDecodedBlock(queues_, std::span<const double>(buffers_.adc.data(), adc_count),
                         std::span<const uint32_t>(buffers_.din.data(), din_count), assembler);

        if (platform::stopRequested()) {
          // Must be read before markDone below: if this block already completed the run, the stop
          // request is not what ended it.
          if (!assembler.done()) stopped_by_user_ = true;
          if (assembler.packetOpen()) assembler.finishPacket(CloseReason::user_stop);
          assembler.markDone();
        }
        if (config_.stats_period_ms != 0) {
          const uint64_t tick = now_();
          if (tick - stats.last_line >= config_.stats_period_ms) stats.printOnlineStats(std::cout, config_.di1, tick);
        }
      }
    }
    if (assembler.done()) break;
  }
}
