/*
 * Simulates one acquisition module: configuration calls check and store settings, streamsStart()
 * turns them into a StreamLayout for the generator, and reads then hand out raw words. Opening
 * comes first, and the setters guarded by configurable() are refused while a stream runs. A read
 * goes from recv() through receive() to readyWords(), which works out how many words exist by now
 * and notices overruns, and then to deliver(), which copies them and inserts overflow markers.
 * Time is either the wall clock mapped to stream ticks or, without real-time pacing, no limit at
 * all. processData() later splits raw words into ADC values and DIN words, using the ranges
 * captured at the start of the stream.
 */
#include "simulated_module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "shared/vendor_arguments.h"
#include "status_codes.h"

using namespace sim;

namespace {

// Indexed by a channel's range code; setLChannel() refuses codes above 5, which keeps the index
// inside this table.
constexpr double kRangeVolts[] = {10.0, 5.0, 2.0, 1.0, 0.5, 0.2};
// Bounds the ADC and DIN dividers and also the interframe delay, which unlike them may be 0.
constexpr uint32_t kMaxDivider = 1u << 20;

constexpr std::size_t kInfoSize = 680;

// Copies at most 31 bytes and writes no terminator, so the record must be zeroed beforehand for a
// 32-byte field to end in a NUL.
void putText(unsigned char* record, const std::string& text) {
  std::memcpy(record, text.data(), std::min<std::size_t>(text.size(), 31));
}

// Shifts instead of copying memory, so the result does not depend on the host's byte order: 0x0105
// in two bytes becomes 05 01.
void putLittleEndian(unsigned char* record, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) record[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFFu);
}

// The codes X502_SetSyncMode and X502_SetSyncStartMode take; 4 and 5 are none.
bool isSyncCode(uint32_t mode) {
  return mode <= kSyncDiSyn1Fall || mode == kSyncDiSyn2Rise || mode == kSyncDiSyn2Fall;
}

// Picks the nearest whole divider, so the rate obtained can lie above or below the wanted one:
// 2,000,000 Hz for a wanted 300,000 Hz gives 6.67, rounded to 7. The negated test also sends NaN
// to divider 1.
uint32_t dividerFor(double base_hz, double wanted_hz) {
  if (!(wanted_hz > 0.0)) return 1;
  const double divider = std::round(base_hz / wanted_hz);
  return static_cast<uint32_t>(std::clamp(divider, 1.0, static_cast<double>(kMaxDivider)));
}

uint64_t tickAtOrAfter(double seconds, double ticks_per_second) {
  if (!std::isfinite(seconds) || ticks_per_second <= 0.0) return kNever;
  // The small slack keeps a product that rounding left a hair above a whole tick from being pushed
  // to the next one.
  const double tick = std::ceil(seconds * ticks_per_second - 1e-6);
  // The limit lies just below 2^64, so the cast further down cannot overflow.
  if (tick >= 1.8e19) return kNever;
  return tick <= 0.0 ? 0 : static_cast<uint64_t>(tick);
}

}  // namespace

X502Module::X502Module(Scenario wiring, std::optional<RecvGapRecord> recv_gaps)
    : scenario(std::move(wiring)), recv_gaps_(std::move(recv_gaps)) {
  // Gives processData() usable ranges, those of the default channels, even before a first stream
  // has started.
  for (std::size_t c = 0; c < kMaxLogicalChannels; ++c) stream_ranges_[c] = kRangeVolts[channels_[c].range];
}

X502Module::~X502Module() {
  // close() ends a stream without writing the gap record, and a stream may still be running here,
  // so the record is written once more before it goes away.
  if (recv_gaps_ && recv_gaps_->begun()) recv_gaps_->write();
}

std::optional<int32_t> X502Module::forcedStatus(const char* function) {
  auto rule = scenario.forced.find(function);
  if (rule == scenario.forced.end()) return std::nullopt;
  // Calls are counted only for functions that have a rule, starting at 0. With after = 2 and times
  // = 3, calls 0 and 1 pass, calls 2 to 4 get the code, and later calls pass again.
  const uint64_t call = call_counts_[function]++;
  const ForcedStatus& forced = rule->second;
  if (call < forced.after) return std::nullopt;
  // Compares the distance from `after` rather than forming after + times, which could overflow for
  // large values.
  if (forced.times != 0 && call - forced.after >= forced.times) return std::nullopt;
  return forced.code;
}

int32_t X502Module::openUsb(const char* serial) {
  if (opened_) return kStatusAlreadyOpened;
  // A null serial asks for whichever module is there, so one listed serial is enough; otherwise
  // the serial must match an entry exactly.
  const bool found =
      scenario.any_serial || (serial == nullptr ? !scenario.open_serials.empty()
                                                : std::find(scenario.open_serials.begin(), scenario.open_serials.end(),
                                                            std::string(serial)) != scenario.open_serials.end());
  if (!found) return kStatusDeviceNotFound;
  opened_ = true;
  return kStatusOk;
}

int32_t X502Module::openByIpAddr(uint32_t address) {
  if (opened_) return kStatusAlreadyOpened;
  if (!scenario.any_ip &&
      std::find(scenario.open_ips.begin(), scenario.open_ips.end(), address) == scenario.open_ips.end())
    return kStatusDeviceNotFound;
  opened_ = true;
  return kStatusOk;
}

// Succeeds even when nothing is open. Settings are left alone, so a module opened again still has
// its earlier configuration.
int32_t X502Module::close() {
  streaming_ = false;
  opened_ = false;
  return kStatusOk;
}

int32_t X502Module::getDevInfo(void* info, uint32_t size) const {
  if (!opened_) return kStatusNotOpened;
  if (info == nullptr || size < kInfoSize) return kStatusInvalidArgument;
  auto* record = static_cast<unsigned char*>(info);
  // Clears the whole record first: the text fields rely on it for their terminators, and bytes not
  // filled below read as zero.
  std::memset(record, 0, kInfoSize);
  putText(record, scenario.device_name);
  putText(record + 32, scenario.device_serial);
  putLittleEndian(record + 68, scenario.fpga_version, 2);
  record[70] = scenario.plda_version;
  record[71] = scenario.board_revision;
  putLittleEndian(record + 72, scenario.mcu_firmware, 4);
  return kStatusOk;
}

// Guard for calls that change the configuration. Callers test the result as a condition, so
// kStatusOk has to stay zero.
int32_t X502Module::configurable() const {
  if (!opened_) return kStatusNotOpened;
  if (streaming_) return kStatusStreamsRunning;
  return kStatusOk;
}

int32_t X502Module::setMode(uint32_t mode) {
  if (int32_t status = configurable()) return status;
  return mode == kFpgaMode ? kStatusOk : kStatusInvalidArgument;
}

int32_t X502Module::streamsStop() {
  if (!opened_) return kStatusNotOpened;
  // Written only while a stream is running, so a repeated stop succeeds without writing again.
  if (streaming_ && recv_gaps_) recv_gaps_->write();
  streaming_ = false;
  return kStatusOk;
}

int32_t X502Module::streamsDisable(uint32_t streams) {
  if (!opened_) return kStatusNotOpened;
  if ((streams & ~kAllStreams) != 0) return kStatusInvalidArgument;
  // Allowed during a stream, unlike enabling. The layout is built in streamsStart(), so the change
  // shows in the next stream.
  enabled_streams_ &= ~streams;
  return kStatusOk;
}

int32_t X502Module::streamsEnable(uint32_t streams) {
  if (int32_t status = configurable()) return status;
  if ((streams & ~kAllStreams) != 0) return kStatusInvalidArgument;
  enabled_streams_ |= streams;
  return kStatusOk;
}

int32_t X502Module::setSyncMode(uint32_t mode) {
  if (int32_t status = configurable()) return status;
  if (!isSyncCode(mode)) return kStatusInvalidArgument;
  sync_mode_ = mode;
  return kStatusOk;
}

int32_t X502Module::setSyncStartMode(uint32_t mode) {
  if (int32_t status = configurable()) return status;
  if (!isSyncCode(mode)) return kStatusInvalidArgument;
  start_mode_ = mode;
  return kStatusOk;
}

int32_t X502Module::setLChannelCount(uint32_t count) {
  if (int32_t status = configurable()) return status;
  if (count < 1 || count > kMaxLogicalChannels) return kStatusInvalidArgument;
  channel_count_ = count;
  return kStatusOk;
}

int32_t X502Module::setLChannel(uint32_t lch, uint32_t phy, uint32_t mode, uint32_t range, uint32_t avg) {
  if (int32_t status = configurable()) return status;
  // Mode 1 has half as many inputs to choose from. The limit of 32 in mode 0 matches the size of
  // the scenario's input arrays.
  const uint32_t inputs = mode == 1 ? 16 : 32;
  if (lch >= kMaxLogicalChannels || mode > 1 || phy >= inputs || range > 5 || avg < 1 || avg > 128)
    return kStatusInvalidArgument;
  channels_[lch] = LogicalChannel{phy, mode, range, avg};
  return kStatusOk;
}

int32_t X502Module::setAdcFreqDivider(uint32_t divider) {
  if (int32_t status = configurable()) return status;
  if (divider < 1 || divider > kMaxDivider) return kStatusInvalidArgument;
  adc_divider_ = divider;
  return kStatusOk;
}

int32_t X502Module::setAdcInterframeDelay(uint32_t delay) {
  if (int32_t status = configurable()) return status;
  if (delay > kMaxDivider) return kStatusInvalidArgument;
  interframe_delay_ = delay;
  return kStatusOk;
}

int32_t X502Module::setDinFreqDivider(uint32_t divider) {
  if (int32_t status = configurable()) return status;
  if (divider < 1 || divider > kMaxDivider) return kStatusInvalidArgument;
  din_divider_ = divider;
  return kStatusOk;
}

// Uses the last accepted external value, not the last declared one, so a refused declaration does
// not alter the divider arithmetic; compare clockHz().
double X502Module::referenceHz() const {
  return sync_mode_ == kSyncInternal ? static_cast<double>(ref_freq_) : ext_ref_hz_;
}

int32_t X502Module::setAdcFreq(double* adc_freq, double* frame_freq) {
  if (int32_t status = configurable()) return status;
  if (adc_freq == nullptr || !(*adc_freq > 0.0)) return kStatusInvalidArgument;
  // The ADC divider is settled first, because the frame delay is then computed from the rate
  // really obtained, not from the one asked for.
  adc_divider_ = dividerFor(referenceHz(), *adc_freq);
  const double adc_hz = referenceHz() / adc_divider_;
  interframe_delay_ = 0;
  if (frame_freq != nullptr && *frame_freq > 0.0) {
    // A frame cannot be shorter than its channels. With 3 channels, a 2,000,000 Hz reference, and
    // 300,000 Hz and 50,000 Hz wanted, the divider is 7, the ADC rate 285,714 Hz, a frame 6
    // periods and the delay 3. The channel count must therefore be set before this call.
    const double per_frame = std::max(static_cast<double>(channel_count_), std::round(adc_hz / *frame_freq));
    interframe_delay_ = static_cast<uint32_t>(std::min(per_frame - channel_count_, static_cast<double>(kMaxDivider)));
  }
  // Overwrites the caller's wishes with the rates obtained. A frame rate of 0 on entry means no
  // delay and comes back as the fastest frame rate.
  return getAdcFreq(adc_freq, frame_freq);
}

// Works during a stream as well, since it changes nothing; either pointer may be null.
int32_t X502Module::getAdcFreq(double* adc_freq, double* frame_freq) const {
  if (!opened_) return kStatusNotOpened;
  const double adc_hz = referenceHz() / adc_divider_;
  if (adc_freq != nullptr) *adc_freq = adc_hz;
  if (frame_freq != nullptr) *frame_freq = adc_hz / frameDivisor();
  return kStatusOk;
}

int32_t X502Module::setDinFreq(double* din_freq) {
  if (int32_t status = configurable()) return status;
  if (din_freq == nullptr || !(*din_freq > 0.0)) return kStatusInvalidArgument;
  const uint32_t divider = dividerFor(referenceHz(), *din_freq);
  // A negative detune in hertz can push a slow DIN rate to zero or below. Such a request is
  // refused before the stored divider is touched.
  if (!(dinHz(divider) > 0.0)) return kStatusInvalidArgument;
  din_divider_ = divider;
  *din_freq = dinHz(divider);
  return kStatusOk;
}

// Hertz added after the fraction, so that a detune in hertz comes back exactly.
double X502Module::dinHz(uint32_t divider) const {
  // With a 2,000,000 Hz reference, divider 4, a fraction of 0.001 and 2 Hz, this gives 500,000 *
  // 1.001 + 2 = 500,502 Hz.
  return referenceHz() / divider * (1.0 + scenario.din_rate_error_relative) + scenario.din_rate_error_hz;
}

int32_t X502Module::setRefFreq(uint32_t freq) {
  if (int32_t status = configurable()) return status;
  if (freq != kInternalRef1500kHz && freq != kInternalRef2MHz) return kStatusInvalidArgument;
  ref_freq_ = freq;
  return kStatusOk;
}

int32_t X502Module::setStreamBufSize(uint32_t dir, uint32_t size) {
  if (int32_t status = configurable()) return status;
  if (dir > kOutputDirection || size == 0) return kStatusInvalidArgument;
  // Output sizes pass the same checks but are not kept, as the simulated stream runs in the input
  // direction.
  if (dir == kInputDirection) buffer_words_ = size;
  return kStatusOk;
}

int32_t X502Module::setStreamStep(uint32_t dir, uint32_t step) {
  if (int32_t status = configurable()) return status;
  // A step of 0 would also break the clamp in streamsStart(), whose lower bound is 1.
  if (dir > kOutputDirection || step == 0) return kStatusInvalidArgument;
  if (dir == kInputDirection) step_words_ = step;
  return kStatusOk;
}

int32_t X502Module::setDigInPullup(uint32_t pullups) {
  if (int32_t status = configurable()) return status;
  if ((pullups & ~kAllPulls) != 0) return kStatusInvalidArgument;
  pullups_ = pullups;
  return kStatusOk;
}

int32_t X502Module::setExtRefFreqValue(double freq) {
  if (int32_t status = configurable()) return status;
  // The wired clock runs at what the caller says it is, even when the module refuses the value.
  declared_ext_hz_ = freq;
  // A refused value stays in declared_ext_hz_ and can drive clockHz(), while ext_ref_hz_ keeps the
  // previous accepted value for the dividers.
  if (!(freq > 0.0) || freq > kMaxExtRefHz) return kStatusExtRefOutOfRange;
  ext_ref_hz_ = freq;
  return kStatusOk;
}

int32_t X502Module::configure(uint32_t flags) {
  if (int32_t status = configurable()) return status;
  return flags == kConfigureNoFlags ? kStatusOk : kStatusInvalidArgument;
}

double X502Module::clockHz() const {
  if (sync_mode_ == kSyncInternal) return static_cast<double>(ref_freq_);
  const ClockLine wanted = sync_mode_ == kSyncConvIn       ? ClockLine::conv_in
                           : sync_mode_ <= kSyncDiSyn1Fall ? ClockLine::di_syn1
                                                           : ClockLine::di_syn2;
  // A clock wired to a line other than the selected one never ticks: with the clock on di_syn1 and
  // di_syn2 selected, the rate is 0.
  if (scenario.clock_line != wanted) return 0.0;
  if (scenario.clock_hz > 0.0) return scenario.clock_hz;
  return declared_ext_hz_ > 0.0 ? declared_ext_hz_ : ext_ref_hz_;
}

StreamLayout X502Module::streamLayout() const {
  StreamLayout layout;
  layout.ticks_per_second = clockHz();
  layout.channels = channel_count_;
  layout.adc_divider = adc_divider_;
  layout.frame_gap = interframe_delay_;
  layout.din_divider = din_divider_;
  // Ratio of the detuned DIN rate to the one the divider gives, for example 500,502 / 500,000 =
  // 1.001004.
  layout.din_rate_factor = dinHz(din_divider_) / (referenceHz() / din_divider_);
  layout.adc_on = (enabled_streams_ & kAdcStream) != 0;
  layout.din_on = (enabled_streams_ & kDinStream) != 0;
  for (std::size_t c = 0; c < kMaxLogicalChannels; ++c) {
    layout.physical[c] = channels_[c].physical;
    layout.range_volts[c] = kRangeVolts[channels_[c].range];
  }
  // Without a running clock there are no ticks on which to place a start or a stop, so the
  // remaining fields keep their StreamLayout defaults.
  if (layout.ticks_per_second <= 0.0) return layout;

  // The start condition: the first tick at or after its edge. A start on the clock's own
  // line is met by the clock's first edge.
  double start_seconds = 0.0;
  const bool rising = start_mode_ == kSyncConvIn || start_mode_ == kSyncDiSyn1Rise || start_mode_ == kSyncDiSyn2Rise;
  // The code that selects conv_in as a clock selects the start_in line when used as a start
  // condition.
  if (start_mode_ == kSyncConvIn) {
    start_seconds = scenario.start_in.firstEdgeAtOrAfterZero(true);
  } else if (start_mode_ == kSyncDiSyn1Rise || start_mode_ == kSyncDiSyn1Fall) {
    const bool clocked = sync_mode_ == kSyncDiSyn1Rise || sync_mode_ == kSyncDiSyn1Fall;
    start_seconds = clocked ? 0.0 : scenario.di_syn1.firstEdgeAtOrAfterZero(rising);
  } else if (start_mode_ == kSyncDiSyn2Rise || start_mode_ == kSyncDiSyn2Fall) {
    const bool clocked = sync_mode_ == kSyncDiSyn2Rise || sync_mode_ == kSyncDiSyn2Fall;
    start_seconds = clocked ? 0.0 : scenario.di_syn2.firstEdgeAtOrAfterZero(rising);
  }
  // A start time that is not finite becomes kNever here, as does the default infinite
  // clock_stop_after below.
  layout.first_tick = tickAtOrAfter(start_seconds, layout.ticks_per_second);
  layout.stop_tick = tickAtOrAfter(scenario.clock_stop_after, layout.ticks_per_second);
  layout.max_words = scenario.stream_length;
  return layout;
}

int32_t X502Module::streamsStart() {
  if (int32_t status = configurable()) return status;
  const StreamLayout layout = streamLayout();
  // setDinFreqDivider() does not look at the detune, so a DIN rate that comes out at zero or below
  // is caught here.
  if (!(layout.din_rate_factor > 0.0)) return kStatusInvalidArgument;
  generator_.start(layout, scenario);
  // Kept apart from channels_, so that words of this stream still convert with their own ranges
  // after a channel is reconfigured.
  stream_ranges_ = layout.range_volts;
  delivered_ = 0;
  overflow_pending_ = false;
  forced_overflow_done_ = false;
  words_before_marker_ = 0;
  // A transfer is one stream step, or what 50 ms bring when a step would take longer to
  // fill, so that slow streams do not wait seconds for their first words.
  const double words_in_50ms = generator_.wordsPerSecond() * 0.05;
  // With a step of 32,768, a stream of 100,000 words per second gets transfers of 5,000 words, one
  // of 2,000,000 is capped at the step, and one of 10 gets single words.
  transfer_words_ = std::clamp<uint64_t>(static_cast<uint64_t>(words_in_50ms), 1, step_words_);
  if (recv_gaps_) recv_gaps_->restart();
  // Taken after the generator is set up, so the time spent on the setup does not count as stream
  // time.
  stream_start_ = std::chrono::steady_clock::now();
  streaming_ = true;
  return kStatusOk;
}

// During a pause the time is held at its beginning and afterwards lags by its length. With a pause
// of 3 s after 2 s, 4 s of real time gives 2 s and 6 s gives 3 s.
uint64_t X502Module::nowTick() const {
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stream_start_).count();
  // A paused clock holds the stream's time, and with it every line sampled on its ticks.
  if (seconds > scenario.clock_pause_after)
    seconds = std::max(scenario.clock_pause_after, seconds - scenario.clock_pause_for);
  const double tick = std::floor(seconds * generator_.layout().ticks_per_second);
  // Stays one below kNever, which stands for a tick that is not reached.
  return tick >= 1.8e19 ? kNever - 1 : static_cast<uint64_t>(tick);
}

void X502Module::catchUp() {
  // One loss is handled at a time: no further overrun is looked for until deliver() has put out
  // the pending marker.
  if (scenario.pacing != Pacing::real_time || overflow_pending_) return;
  const uint64_t tick = nowTick();
  // Words produced by now but not yet read. The inner minimum keeps the unsigned difference at 0
  // if the generator is already past this tick.
  const uint64_t owed = generator_.wordsUpTo(tick) - std::min(generator_.wordsUpTo(tick), generator_.position());
  if (owed <= buffer_words_) return;
  // The buffer is full: what it holds is still delivered, then the loss is marked and
  // everything produced in the meantime is gone.
  overflow_pending_ = true;
  // With a buffer of 262,144 words and 300,000 owed, 262,144 are still delivered, the marker
  // follows, and the remaining 37,856 are skipped.
  words_before_marker_ = buffer_words_;
  skip_tick_ = tick;
}

uint64_t X502Module::readyWords() {
  catchUp();
  if (overflow_pending_) {
    const uint64_t later =
        scenario.pacing == Pacing::real_time ? generator_.wordsUpTo(nowTick()) - generator_.wordsUpTo(skip_tick_) : 0;
    // Counts the buffered words, the marker itself, and what has been produced since the loss was
    // noticed.
    return words_before_marker_ + 1 + later;
  }
  // Without real-time pacing the whole stream counts as produced, so the limit is the last tick
  // short of kNever.
  const uint64_t produced = generator_.wordsUpTo(scenario.pacing == Pacing::real_time ? nowTick() : kNever - 1);
  uint64_t ready = produced - std::min(produced, generator_.position());
  if (scenario.pacing == Pacing::as_fast_as_read) {
    // Keeps the count finite for an endless stream by offering no more than one buffer at a time.
    ready = std::min<uint64_t>(ready, buffer_words_);
  } else if (produced < generator_.wordsUpTo(kNever - 1)) {
    // The module hands data over in whole transfers; only the tail of a stream that has
    // ended comes as a partial one.
    ready -= ready % transfer_words_;
  }
  if (!forced_overflow_done_ && scenario.overflow_after != kUnlimited) {
    // Up to the forced loss, then its marker, which is ready even when no data follows.
    const uint64_t before = scenario.overflow_after - std::min(scenario.overflow_after, delivered_);
    ready = before == 0 ? 1 : std::min(ready, before + 1);
  }
  return ready;
}

uint32_t X502Module::deliver(uint32_t* buffer, uint32_t count) {
  uint32_t n = 0;
  if (overflow_pending_) {
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(count, words_before_marker_));
    n = generator_.fill(buffer, take, skip_tick_);
    // A short fill means the generator had no more words before skip_tick_. The rest is then
    // written off, or the marker would never come due.
    words_before_marker_ = n < take ? 0 : words_before_marker_ - n;
    delivered_ += n;
    // The marker needs a free slot. If the data filled the buffer exactly, it becomes the first
    // word of the next call.
    if (words_before_marker_ == 0 && n < count) {
      buffer[n++] = raw_word::kOverflow;
      overflow_pending_ = false;
      // Drops the lost words by moving the generator to the tick at which the overrun was noticed.
      generator_.skipTo(skip_tick_);
    }
    // Ends at the marker; words produced after the loss go out with the next call.
    return n;
  }
  uint32_t wanted = count;
  const bool overflow_due = !forced_overflow_done_ && scenario.overflow_after != kUnlimited;
  if (overflow_due) {
    const uint64_t before = scenario.overflow_after - std::min(scenario.overflow_after, delivered_);
    // Stops the data exactly at overflow_after, so that the marker comes directly behind that
    // word.
    wanted = static_cast<uint32_t>(std::min<uint64_t>(wanted, before));
  }
  n = generator_.fill(buffer, wanted, scenario.pacing == Pacing::real_time ? nowTick() : kNever - 1);
  // Markers are not added here, so overflow_after and recv_fail_after count data words alone.
  delivered_ += n;
  if (overflow_due && delivered_ >= scenario.overflow_after && n < count) {
    buffer[n++] = raw_word::kOverflow;
    forced_overflow_done_ = true;
  }
  return n;
}

// Goes through readyWords(), so merely polling the count can register an overrun.
int32_t X502Module::getRecvReadyCount(uint32_t* count) {
  if (!opened_) return kStatusNotOpened;
  if (!streaming_) return kStatusStreamsNotRunning;
  if (count == nullptr) return kStatusInvalidArgument;
  *count = static_cast<uint32_t>(std::min<uint64_t>(readyWords(), UINT32_MAX));
  return kStatusOk;
}

int32_t X502Module::recv(uint32_t* buffer, uint32_t count, uint32_t timeout_ms) {
  // Calls made without a running stream bypass the gap record.
  if (!recv_gaps_ || !streaming_) return receive(buffer, count, timeout_ms);
  recv_gaps_->entered(RecvGapRecord::Clock::now());
  const int32_t result = receive(buffer, count, timeout_ms);
  recv_gaps_->returned(RecvGapRecord::Clock::now());
  return result;
}

int32_t X502Module::receive(uint32_t* buffer, uint32_t count, uint32_t timeout_ms) {
  if (!opened_) return kStatusNotOpened;
  if (!streaming_) return kStatusStreamsNotRunning;
  if (buffer == nullptr && count > 0) return kStatusInvalidArgument;
  // Failing starts once the limit is reached. The count is cut below so that no call crosses it:
  // with a limit of 5,000 and 4,096 delivered, a request for 4,096 words is reduced to 904 and the
  // next call fails.
  if (delivered_ >= scenario.recv_fail_after) return scenario.recv_fail_code;
  count =
      static_cast<uint32_t>(std::min<uint64_t>({count, uint64_t{INT32_MAX}, scenario.recv_fail_after - delivered_}));

  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
  uint64_t ready = readyWords();
  const bool real_time = scenario.pacing == Pacing::real_time;
  // Without real-time pacing, words are either there at once or not coming by waiting.
  while (ready < count && (real_time || ready == 0)) {
    const auto now = clock::now();
    if (now >= deadline) break;
    auto wait = deadline - now;
    const double rate = generator_.wordsPerSecond();
    // Sleeps for about as long as the missing words need, then looks again: 1,000 words at 200,000
    // per second take 5 ms plus the 200 microseconds of margin. With no rate or an exhausted
    // generator, it waits out the timeout.
    if (real_time && rate > 0.0 && !generator_.exhausted()) {
      const auto until_enough = std::chrono::duration<double>(static_cast<double>(count - ready) / rate);
      wait = std::min<clock::duration>(
          wait, std::chrono::duration_cast<clock::duration>(until_enough) + std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(wait);
    ready = readyWords();
    // An unpaced stream with nothing ready sleeps through the timeout once and leaves, as waiting
    // brings no more words.
    if (!real_time) break;
  }
  if (ready == 0) return 0;
  return static_cast<int32_t>(deliver(buffer, static_cast<uint32_t>(std::min<uint64_t>(ready, count))));
}

int32_t X502Module::processData(const uint32_t* raw, uint32_t raw_count, uint32_t flags, double* adc,
                                uint32_t* adc_count, uint32_t* din, uint32_t* din_count) const {
  // Needs neither an open module nor a running stream. The two counts are required, as they carry
  // capacities in and amounts out; a null output buffer has capacity 0.
  if ((raw == nullptr && raw_count > 0) || adc_count == nullptr || din_count == nullptr) return kStatusInvalidArgument;
  const uint32_t adc_capacity = adc == nullptr ? 0 : *adc_count;
  const uint32_t din_capacity = din == nullptr ? 0 : *din_count;
  const bool volts = (flags & kProcessInVolts) != 0;
  auto value = [&](uint32_t word) {
    const int32_t code = raw_word::adcCode(word);
    // Scales by the range of the channel named in the word; without the volts flag the plain code
    // is returned as a double.
    return volts ? code * stream_ranges_[raw_word::adcChannel(word)] / raw_word::kFullScaleCode : code;
  };
  uint32_t adc_n = 0, din_n = 0;
  int32_t status = kStatusOk;
  uint32_t i = 0;
  while (i < raw_count) {
    // Each word takes one slot of one buffer, so as many words as both buffers have room for
    // need no capacity check, and each only the test that it is a well-formed word of its kind.
    const uint32_t run_end = i + std::min({raw_count - i, adc_capacity - adc_n, din_capacity - din_n});
    // With 100 words left and room for 60 ADC values and 30 DIN words, the run covers 30 words.
    // The bound is then computed again from the space that remains.
    for (; i < run_end; ++i) {
      const uint32_t word = raw[i];
      if (raw_word::isValidAdc(word))
        adc[adc_n++] = value(word);
      else if (raw_word::isValidDin(word))
        din[din_n++] = word & kDinLinesMask;
      else
        break;
    }
    if (i == raw_count) break;
    // A word that failed its test or may not fit: every check, in the order that says which
    // status it earns.
    const uint32_t word = raw[i];
    if (raw_word::isAdc(word)) {
      // Room is checked before validity, so a malformed ADC word that meets a full buffer reports
      // the lack of space; DIN words are treated alike.
      if (adc_n == adc_capacity) {
        status = kStatusInsufficientBuffer;
        break;
      }
      if (!raw_word::isValidAdc(word)) {
        status = kStatusInvalidData;
        break;
      }
      adc[adc_n++] = value(word);
    } else if (raw_word::isDin(word)) {
      if (din_n == din_capacity) {
        status = kStatusInsufficientBuffer;
        break;
      }
      if (!raw_word::isValidDin(word)) {
        status = kStatusInvalidData;
        break;
      }
      din[din_n++] = word & kDinLinesMask;
    } else if (word == raw_word::kOverflow) {
      // Decoding ends at the marker; values from the words before it stay in the buffers and are
      // counted.
      status = kStatusBufferOverflow;
      break;
    } else {
      status = kStatusInvalidData;
      break;
    }
    // The word was stored after all, so the outer loop goes back to trying a run.
    ++i;
  }
  *adc_count = adc_n;
  *din_count = din_n;
  // The counts are set on failure too, so the caller can use what was decoded before the word that
  // stopped the loop.
  return status;
}
