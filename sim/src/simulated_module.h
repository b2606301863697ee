#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "recv_gap_record.h"
#include "scenario.h"
#include "shared/vendor_arguments.h"
#include "stream_generator.h"

// One simulated module behind a vendor handle. Every operation returns a status code of
// status_codes.h; nothing here talks to the trace or catches exceptions (the exported
// functions do both).
struct X502Module {
  // With a gap record, every stream's receive gaps are written to it when the streams stop and
  // when the module is freed.
  explicit X502Module(sim::Scenario wiring, std::optional<sim::RecvGapRecord> recv_gaps = std::nullopt);
  ~X502Module();
  X502Module(const X502Module&) = delete;
  X502Module& operator=(const X502Module&) = delete;

  // The status a scenario forces on this call of `function`, counting the call.
  std::optional<int32_t> forcedStatus(const char* function);

  int32_t openUsb(const char* serial);
  int32_t openByIpAddr(uint32_t address);
  int32_t close();
  int32_t getDevInfo(void* info, uint32_t size) const;
  int32_t setMode(uint32_t mode);
  int32_t streamsStop();
  int32_t streamsDisable(uint32_t streams);
  int32_t streamsEnable(uint32_t streams);
  int32_t setSyncMode(uint32_t mode);
  int32_t setSyncStartMode(uint32_t mode);
  int32_t setLChannelCount(uint32_t count);
  int32_t setLChannel(uint32_t lch, uint32_t phy, uint32_t mode, uint32_t range, uint32_t avg);
  int32_t setAdcFreqDivider(uint32_t divider);
  int32_t setAdcInterframeDelay(uint32_t delay);
  int32_t setDinFreqDivider(uint32_t divider);
  int32_t setAdcFreq(double* adc_freq, double* frame_freq);
  int32_t getAdcFreq(double* adc_freq, double* frame_freq) const;
  int32_t setDinFreq(double* din_freq);
  int32_t setRefFreq(uint32_t freq);
  int32_t setStreamBufSize(uint32_t dir, uint32_t size);
  int32_t setStreamStep(uint32_t dir, uint32_t step);
  int32_t setDigInPullup(uint32_t pullups);
  int32_t setExtRefFreqValue(double freq);
  int32_t configure(uint32_t flags);
  int32_t streamsStart();
  int32_t getRecvReadyCount(uint32_t* count);
  // Words received, 0 when none came in time, or a negative status.
  int32_t recv(uint32_t* buffer, uint32_t count, uint32_t timeout_ms);
  int32_t processData(const uint32_t* raw, uint32_t raw_count, uint32_t flags, double* adc, uint32_t* adc_count,
                      uint32_t* din, uint32_t* din_count) const;

  sim::Scenario scenario;

 private:
  struct LogicalChannel {
    uint32_t physical = 0;
    uint32_t mode = 0;
    uint32_t range = 0;
    uint32_t average = 1;
  };

  int32_t configurable() const;  // opened and not streaming
  double referenceHz() const;    // the clock the dividers divide, as the module knows it
  double clockHz() const;        // the clock that really runs for the selected source
  double dinHz(uint32_t divider) const;  // the rate of a DIN divider, detuned as the scenario says
  double frameDivisor() const { return static_cast<double>(channel_count_ + interframe_delay_); }
  sim::StreamLayout streamLayout() const;

  uint64_t nowTick() const;  // real-time pacing: the last tick the clock has reached
  void catchUp();            // real-time pacing: notices a buffer overrun
  uint64_t readyWords();
  uint32_t deliver(uint32_t* buffer, uint32_t count);
  int32_t receive(uint32_t* buffer, uint32_t count, uint32_t timeout_ms);

  std::map<std::string, uint64_t> call_counts_;
  bool opened_ = false;
  bool streaming_ = false;

  uint32_t sync_mode_ = kSyncInternal;
  uint32_t start_mode_ = kSyncInternal;
  uint32_t ref_freq_ = kInternalRef2MHz;
  double ext_ref_hz_ = 2000000.0;  // last accepted external reference value
  double declared_ext_hz_ = 0.0;   // last declared, accepted or not
  uint32_t channel_count_ = 1;
  std::array<LogicalChannel, sim::kMaxLogicalChannels> channels_{};
  uint32_t adc_divider_ = 1;
  uint32_t interframe_delay_ = 0;
  uint32_t din_divider_ = 1;
  uint32_t buffer_words_ = 262144;
  uint32_t step_words_ = 32768;
  uint32_t pullups_ = 0;
  uint32_t enabled_streams_ = 0;

  // The stream, once started.
  sim::StreamGenerator generator_;
  std::array<double, sim::kMaxLogicalChannels> stream_ranges_{};
  std::chrono::steady_clock::time_point stream_start_{};
  uint64_t transfer_words_ = 1;  // real-time pacing: words become ready in these units
  uint64_t delivered_ = 0;
  bool overflow_pending_ = false;
  bool forced_overflow_done_ = false;
  uint64_t words_before_marker_ = 0;
  uint64_t skip_tick_ = 0;

  std::optional<sim::RecvGapRecord> recv_gaps_;
};
