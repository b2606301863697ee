#include "packet/packet_assembler.h"

#include <algorithm>
#include <iomanip>
#include <utility>

namespace {

constexpr uint32_t kDi1Bit = 0x1;
constexpr uint32_t kDiSyn2Mask = 0x22000;  // DI_SYN2 is high when bit 13 or bit 17 is set

// Start sources the module itself waited for before it began streaming.
bool startedByModule(SyncMode start) {
  return start == SyncMode::conv_in || start == SyncMode::di_syn1_rise || start == SyncMode::di_syn1_fall;
}

}  // namespace

AssemblerSettings assemblerSettingsFor(const PacketToolConfig& config, uint64_t max_frames, double frame_rate) {
  return AssemblerSettings{config.start, config.stop, config.channels, config.di1, config.packet_limit,
                           config.live_update_period_ms, max_frames, frame_rate};
}

PacketAssembler::PacketAssembler(const AssemblerSettings& settings, PacketBuffer& buffer, PacketHistory& history,
                                 CaptureStats& stats, PacketSink& sink, std::ostream& out, TickSource now)
    : settings_(settings), buffer_(buffer), history_(history), stats_(stats), sink_(sink), out_(out),
      now_(std::move(now)) {
  resetPacketBuffer(buffer_, settings_.max_frames, settings_.channel_count);
}

void PacketAssembler::openPacket() {
  if (open_) return;
  resetPacketBuffer(buffer_, settings_.max_frames, settings_.channel_count);
  open_ = true;
}

inline uint64_t PacketAssembler::completeFrames() const {
  uint64_t frames = buffer_.ch1.size();
  if (settings_.channel_count == 2) frames = std::min<uint64_t>(frames, buffer_.ch2.size());
  if (!buffer_.di1.empty()) frames = std::min<uint64_t>(frames, buffer_.di1.size());
  return frames;
}

inline void PacketAssembler::append(const AssemblerSettings& s, double sample, uint32_t di1, bool di1_changed) {
  const uint32_t position = frame_position_;
  // A packet that opens on a later channel's sample has missed that frame's CH1 conversion.
  if (position != 0 && buffer_.ch1.empty()) return;
  if (s.di1 == Di1Mode::trace) {
    if (position == 0) {
      buffer_.pending_di1 = true;
      buffer_.pending_value = di1;
    }
  } else if (s.di1 == Di1Mode::zero && di1_changed) {
    sample = 0.0;
    ++buffer_.zeroed_in_packet;
    ++zeroed_;
  }
  std::vector<double>& list = position == 0 ? buffer_.ch1 : buffer_.ch2;
  if (list.size() < s.max_frames) {
    list.push_back(sample);
    ++buffer_.samples_in_packet;
    ++kept_;
    if (position + 1 == s.channel_count) {
      if (s.di1 == Di1Mode::trace && buffer_.pending_di1 && buffer_.di1.size() < s.max_frames) {
        buffer_.di1.push_back(static_cast<uint8_t>(buffer_.pending_value));
        buffer_.pending_di1 = false;
      }
      ++frames_;
    }
  }
  uint64_t frames = buffer_.ch1.size();
  if (s.channel_count == 2) frames = std::min<uint64_t>(frames, buffer_.ch2.size());
  if (!buffer_.di1.empty()) frames = std::min<uint64_t>(frames, buffer_.di1.size());
  if (frames >= s.max_frames) finishAndCheckLimit(CloseReason::duration_limit);
}

inline void PacketAssembler::step(const AssemblerSettings& s, double sample, uint32_t word) {
  const uint32_t di1 = word & kDi1Bit;
  const bool di1_changed = di1_initialised_ && di1 != previous_di1_;
  di1_initialised_ = true;
  previous_di1_ = di1;
  const bool level = (word & kDiSyn2Mask) != 0;

  bool store = false;
  if (!line_initialised_) {
    // No edge can be seen on the first pair; a level start counts the line being high already.
    line_initialised_ = true;
    const bool level_start = s.start == SyncMode::di_syn2_rise || s.start == SyncMode::di_syn2_fall;
    if (s.start == SyncMode::internal || startedByModule(s.start) || (level_start && level)) {
      openPacket();
      store = true;
    }
  } else {
    const bool rise = !previous_level_ && level;
    const bool fall = previous_level_ && !level;
    const bool start_edge = (s.start == SyncMode::di_syn2_rise && rise) ||
                            (s.start == SyncMode::di_syn2_fall && fall);
    const bool stop_edge = (s.stop == StopMode::di_syn2_rise && rise) ||
                           (s.stop == StopMode::di_syn2_fall && fall);
    if (!open_ && (s.start == SyncMode::internal || start_edge)) openPacket();
    if (open_) {
      // The pair that carries the stop edge belongs to no packet.
      if (stop_edge) {
        finishAndCheckLimit(CloseReason::stop_edge);
      } else {
        store = true;
      }
    }
  }
  // One call site, so that the append is compiled into the loop over the pairs.
  if (store) append(s, sample, di1, di1_changed);
  previous_level_ = level;
  // The position follows every ADC sample of the stream, whose values arrive CH1 first, so a
  // sample is always stored in the list of the channel it was converted on.
  frame_position_ = frame_position_ + 1 == s.channel_count ? 0 : frame_position_ + 1;
}

void PacketAssembler::processPair(double sample, uint32_t word) {
  if (done_) return;
  step(settings_, sample, word);
  flushCounters();
}

std::size_t PacketAssembler::processPairs(const double* samples, const uint32_t* words, std::size_t count) {
  // A copy of the settings that no store can reach (the DI1 trace's byte stores could reach
  // any member), so that the loop keeps them in registers.
  const AssemblerSettings settings = settings_;
  std::size_t taken = 0;
  while (taken < count && !done_) {
    step(settings, samples[taken], words[taken]);
    ++taken;
  }
  flushCounters();
  return taken;
}

void PacketAssembler::flushCounters() {
  stats_.window.kept_samples += kept_;
  stats_.total.kept_samples += kept_;
  stats_.window.frames += frames_;
  stats_.total.frames += frames_;
  stats_.window.zeroed_samples += zeroed_;
  stats_.total.zeroed_samples += zeroed_;
  kept_ = frames_ = zeroed_ = 0;
}

void PacketAssembler::finishAndCheckLimit(CloseReason reason) {
  finishPacket(reason);
  if (settings_.packet_limit != 0 && stats_.total.packets >= settings_.packet_limit) done_ = true;
}

void PacketAssembler::finishPacket(CloseReason reason) {
  flushCounters();
  const uint64_t frames = completeFrames();
  if (frames == 0) {
    open_ = false;
    resetPacketBuffer(buffer_, settings_.max_frames, settings_.channel_count);
    return;
  }
  const bool two_channels = settings_.channel_count == 2;
  const bool trace = settings_.di1 == Di1Mode::trace;
  const uint64_t zeroed = buffer_.zeroed_in_packet;
  const uint64_t stored = buffer_.samples_in_packet;

  Packet packet;
  packet.index = stats_.total.packets + 1;
  packet.channel_count = settings_.channel_count;
  packet.has_di1_trace = trace;
  buffer_.ch1.resize(frames);
  packet.ch1 = std::move(buffer_.ch1);
  // Lists the packet does not carry stay in the buffer with their room.
  if (two_channels) {
    buffer_.ch2.resize(frames);
    packet.ch2 = std::move(buffer_.ch2);
  }
  if (trace) {
    buffer_.di1.resize(frames, 0);
    packet.di1 = std::move(buffer_.di1);
  }

  const double duration_ms = static_cast<double>(frames) * 1000.0 / settings_.frame_rate;
  out_ << std::fixed << std::setprecision(3) << "Packet " << packet.index << ": frames/ch=" << frames
       << ", duration_ms=" << duration_ms << ", close_reason=" << closeReasonText(reason);
  if (settings_.di1 == Di1Mode::zero) {
    const double percent = stored == 0 ? 0.0 : static_cast<double>(zeroed) * 100.0 / static_cast<double>(stored);
    out_ << ", zeroed_on_DI1_change=" << percent << "% (" << zeroed << "/" << stored << ")";
  } else if (trace) {
    out_ << ", di1_trace_frames=" << packet.di1.size();
  }
  out_ << '\n';

  sink_.appendPacket(packet);
  stats_.addPacket();
  // The packet that leaves the history lends its lists, already as large as a packet can be and
  // already in memory, to the next packet; a list the buffer still holds keeps its own.
  Packet dropped = history_.push(std::move(packet));
  for (auto [list, spare] : {std::pair{&buffer_.ch1, &dropped.ch1}, std::pair{&buffer_.ch2, &dropped.ch2}})
    if (list->capacity() == 0) list->swap(*spare);
  if (buffer_.di1.capacity() == 0) buffer_.di1.swap(dropped.di1);

  const double elapsed = std::max(static_cast<double>(now_() - stats_.capture_start) / 1000.0, 1e-9);
  const double rate = elapsed >= 0.1 ? static_cast<double>(stats_.total.packets) / elapsed : 0.0;
  const uint64_t now = now_();
  const bool throttled = settings_.live_update_period_ms != 0 && snapshot_written_ &&
                         now - last_snapshot_ < settings_.live_update_period_ms;
  if (!throttled) {
    sink_.writeLiveSnapshot(history_.newest(), stats_.total.packets, rate, closeReasonText(reason), zeroed, stored);
    snapshot_written_ = true;
    last_snapshot_ = now;
  }
  out_ << "  packets/s(avg)=" << rate << (elapsed < 0.1 ? " (warming up)" : "") << '\n';

  open_ = false;
  resetPacketBuffer(buffer_, settings_.max_frames, settings_.channel_count);
}
