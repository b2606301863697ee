#include "packet/packet_assembler.h"

#include <algorithm>
#include <iomanip>
#include <utility>

#include "shared/din_lines.h"

namespace {

// Start sources the module itself waited for before it began streaming.
bool startedByModule(SyncMode start) {
  return start == SyncMode::conv_in || start == SyncMode::di_syn1_rise || start == SyncMode::di_syn1_fall;
}

bool levelOf(uint32_t word) { return (word & kDiSyn2Mask) != 0; }

// The frames whose every list has its entry; a trace is kept only in trace mode.
uint64_t completeFramesOf(const PacketBuffer& b, uint32_t channel_count) {
  uint64_t frames = b.ch1.size();
  if (channel_count == 2) frames = std::min<uint64_t>(frames, b.ch2.size());
  if (!b.di1.empty()) frames = std::min<uint64_t>(frames, b.di1.size());
  return frames;
}

// The two lines a steady run watches, packed into one word so that one comparison tests both:
// `held` has them as last seen, `watched` those whose change must end the run.
constexpr uint32_t kSteadySyn2Level = 0x2;
constexpr uint32_t kSteadyDi1 = 0x1;

// A DIN word's DI_SYN2 level and DI1 in the bits kSteadySyn2Level and kSteadyDi1.
uint32_t steadyLinesOf(uint32_t word) {
  return (levelOf(word) ? kSteadySyn2Level : 0u) | ((word & kDi1Bit) != 0 ? kSteadyDi1 : 0u);
}

// The watched lines of a word that differ from those held; nonzero ends a steady run.
uint32_t watchedChanges(uint32_t word, uint32_t held, uint32_t watched) {
  return (steadyLinesOf(word) ^ held) & watched;
}

// Appends up to `limit` whole frames, each (channels) pairs, and stops before the first frame
// with a word whose lines differ from `held` in a watched bit; returns the frames appended.
// The lists have room for them all.
template <std::size_t channels>
std::size_t appendFrames(PacketBuffer& b, const double* samples, const uint32_t* words, std::size_t limit,
                         bool trace, uint32_t held, uint32_t watched) {
  std::size_t taken = 0;
  for (; taken < limit; ++taken) {
    const double* sample = samples + taken * channels;
    const uint32_t* word = words + taken * channels;
    // Tested first so that, with nothing watched, the compiler takes the check out of the loop.
    if (watched != 0 && (watchedChanges(word[0], held, watched) |
                         (channels == 2 && watchedChanges(word[channels - 1], held, watched))))
      break;
    b.ch1.push_back(sample[0]);
    if constexpr (channels == 2) b.ch2.push_back(sample[1]);
    if (trace) b.di1.push_back(static_cast<uint8_t>(word[0] & kDi1Bit));
  }
  return taken;
}

}  // namespace

AssemblerSettings assemblerSettingsFor(const PacketToolConfig& config, uint64_t max_frames, double frame_rate) {
  return AssemblerSettings{config.start, config.stop, config.channels, config.di1, config.packet_limit, max_frames,
                           frame_rate};
}

PacketAssembler::PacketAssembler(const AssemblerSettings& settings, PacketBuffer& buffer, CaptureStats& stats,
                                 PacketSink& sink, std::ostream& out, TickSource now)
    : settings_(settings), buffer_(buffer), stats_(stats), sink_(sink), out_(out), now_(std::move(now)) {
  resetPacketBuffer(buffer_, settings_.max_frames, settings_.channel_count);
}

void PacketAssembler::openPacket() {
  if (open_) return;
  resetPacketBuffer(buffer_, settings_.max_frames, settings_.channel_count);
  open_ = true;
}

inline uint64_t PacketAssembler::completeFrames() const { return completeFramesOf(buffer_, settings_.channel_count); }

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
  if (position == 0 && list.empty()) first_sample_ = next_sample_;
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
  if (completeFramesOf(buffer_, s.channel_count) >= s.max_frames) finishAndCheckLimit(CloseReason::duration_limit);
}

inline void PacketAssembler::step(const AssemblerSettings& s, double sample, uint32_t word) {
  const uint32_t di1 = word & kDi1Bit;
  const bool di1_changed = di1_initialised_ && di1 != previous_di1_;
  di1_initialised_ = true;
  previous_di1_ = di1;
  const bool level = levelOf(word);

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
  ++next_sample_;
  flushCounters();
}

// Whether, as the packet stands, step would do nothing but append whole frames for pairs whose
// lines hold; the words themselves are for appendFrames to judge.
inline bool PacketAssembler::steadyRunMayStart(const AssemblerSettings& s) const {
  const uint64_t frames = buffer_.ch1.size();
  // The first pair's rules have run, so previous_level_ is a level seen: a word at that level
  // brings no edge.
  const bool line_seen = line_initialised_;
  // The next pair is a frame's CH1 sample, so pair k of the run belongs to channel k % width.
  const bool at_frame_start = frame_position_ == 0;
  // No DI1 value waits for the rest of its frame: the run stores each frame's own.
  const bool no_di1_pending = !buffer_.pending_di1;
  // Every stored frame is whole in each list the packet carries, so whole frames keep the lists
  // the same length.
  const bool ch2_matches_ch1 = s.channel_count != 2 || buffer_.ch2.size() == frames;
  const bool di1_matches_ch1 = s.di1 != Di1Mode::trace || buffer_.di1.size() == frames;
  // A frame at least stays below max_frames, so the frame that reaches it, and closing the
  // packet there, are left to step.
  const bool below_limit = frames + 1 < s.max_frames;
  return line_seen && at_frame_start && no_di1_pending && ch2_matches_ch1 && di1_matches_ch1 && below_limit;
}

// Whole frames from a frame boundary, while nothing but the lists would change: no stop edge
// can come (the DI_SYN2 level holds, or the stop source ignores it), no sample is zeroed (DI1
// holds, or its mode does not zero), and the frame limit stays a frame away.
std::size_t PacketAssembler::appendSteadyFrames(const AssemblerSettings& s, const double* samples,
                                                const uint32_t* words, std::size_t count) {
  if (!steadyRunMayStart(s)) return 0;
  PacketBuffer& b = buffer_;
  const bool two_channels = s.channel_count == 2;
  const bool trace = s.di1 == Di1Mode::trace;
  const uint64_t frames = b.ch1.size();
  const std::size_t width = s.channel_count;
  const std::size_t limit = static_cast<std::size_t>(std::min<uint64_t>(count / width, s.max_frames - frames - 1));
  // A stop on DI_SYN2 edges watches the level, zeroing on DI1 changes watches DI1.
  const uint32_t watched = (s.stop != StopMode::frames ? kSteadySyn2Level : 0u) |
                           (s.di1 == Di1Mode::zero ? kSteadyDi1 : 0u);
  const uint32_t held = (previous_level_ ? kSteadySyn2Level : 0u) | (previous_di1_ != 0 ? kSteadyDi1 : 0u);
  const std::size_t taken = two_channels ? appendFrames<2>(b, samples, words, limit, trace, held, watched)
                                         : appendFrames<1>(b, samples, words, limit, trace, held, watched);
  const std::size_t pairs = taken * width;
  if (pairs == 0) return 0;
  if (frames == 0) first_sample_ = next_sample_;
  previous_level_ = levelOf(words[pairs - 1]);
  previous_di1_ = words[pairs - 1] & kDi1Bit;
  b.samples_in_packet += pairs;
  kept_ += pairs;
  frames_ += taken;
  return pairs;
}

// Pairs that cannot open a packet: none with a level change while a DI_SYN2 edge is awaited.
// Only the lines and the frame position follow them. A start the module waited for never
// waits here: its run is done once its one packet closes.
std::size_t PacketAssembler::skipIdlePairs(const AssemblerSettings& s, const uint32_t* words, std::size_t count) {
  if (!line_initialised_ || s.start == SyncMode::internal) return 0;
  std::size_t skipped = 0;
  while (skipped < count && levelOf(words[skipped]) == previous_level_) ++skipped;
  if (skipped == 0) return 0;
  previous_level_ = levelOf(words[skipped - 1]);
  previous_di1_ = words[skipped - 1] & kDi1Bit;
  frame_position_ = static_cast<uint32_t>((frame_position_ + skipped) % s.channel_count);
  return skipped;
}

std::size_t PacketAssembler::processPairs(const double* samples, const uint32_t* words, std::size_t count) {
  // A copy that no store can alias, so that the loop keeps it in registers.
  const AssemblerSettings settings = settings_;
  const uint64_t first = next_sample_;
  std::size_t taken = 0;
  while (taken < count && !done_) {
    next_sample_ = first + taken;
    taken += open_ ? appendSteadyFrames(settings, samples + taken, words + taken, count - taken)
                   : skipIdlePairs(settings, words + taken, count - taken);
    if (taken == count) break;
    // The pair that may change the state goes through every rule.
    next_sample_ = first + taken;
    step(settings, samples[taken], words[taken]);
    ++taken;
  }
  next_sample_ = first + taken;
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

// A frame was counted with its last channel's sample.
void PacketAssembler::dropOpenPacket() {
  if (!open_) return;
  stats_.total.kept_samples -= buffer_.samples_in_packet;
  stats_.total.zeroed_samples -= buffer_.zeroed_in_packet;
  stats_.total.frames -= (settings_.channel_count == 2 ? buffer_.ch2 : buffer_.ch1).size();
}

void PacketAssembler::finishAndCheckLimit(CloseReason reason) {
  finishPacket(reason);
  if (settings_.packet_limit != 0 && stats_.total.packets >= settings_.packet_limit) done_ = true;
  // The module started the stream once, on its own condition: no later pair can open a packet.
  if (startedByModule(settings_.start)) done_ = true;
}

void PacketAssembler::finishPacket(CloseReason reason) {
  flushCounters();
  const uint64_t frames = completeFrames();
  if (frames != 0) {
    Packet packet = cutPacket(frames);
    const PacketFacts facts = factsOf(packet, reason);
    const uint64_t index = packet.index;
    const std::size_t di1_frames = packet.di1.size();
    // The record goes first: a packet whose line was printed is one that a kill can no longer
    // take from the spool.
    reuseLists(sink_.takePacket(std::move(packet), facts));
    stats_.addPacket();
    printPacketLines(index, frames, di1_frames, facts);
  }
  open_ = false;
  resetPacketBuffer(buffer_, settings_.max_frames, settings_.channel_count);
}

Packet PacketAssembler::cutPacket(uint64_t frames) {
  Packet packet;
  packet.index = stats_.total.packets + 1;
  packet.channel_count = settings_.channel_count;
  packet.has_di1_trace = settings_.di1 == Di1Mode::trace;
  buffer_.ch1.resize(frames);
  packet.ch1 = std::move(buffer_.ch1);
  // Lists the packet does not carry stay in the buffer with their room.
  if (settings_.channel_count == 2) {
    buffer_.ch2.resize(frames);
    packet.ch2 = std::move(buffer_.ch2);
  }
  if (packet.has_di1_trace) {
    buffer_.di1.resize(frames, 0);
    packet.di1 = std::move(buffer_.di1);
  }
  return packet;
}

// The rate is the run's average at this moment, once a tenth of a second has passed.
PacketFacts PacketAssembler::factsOf(const Packet& packet, CloseReason reason) const {
  const uint64_t now = now_();
  const double elapsed = static_cast<double>(now - stats_.capture_start) / 1000.0;
  const double rate = elapsed >= 0.1 ? static_cast<double>(packet.index) / elapsed : 0.0;
  return {packet.index, rate, closeReasonText(reason), buffer_.zeroed_in_packet, buffer_.samples_in_packet, now,
          reason,       first_sample_};
}

// A packet that is no longer needed lends its lists, already as large as a packet can be and
// already in memory, to the next packet; a list the buffer still holds keeps its own.
void PacketAssembler::reuseLists(Packet&& spare) {
  for (auto [list, spare_list] : {std::pair{&buffer_.ch1, &spare.ch1}, std::pair{&buffer_.ch2, &spare.ch2}})
    if (list->capacity() == 0) list->swap(*spare_list);
  if (buffer_.di1.capacity() == 0) buffer_.di1.swap(spare.di1);
}

void PacketAssembler::printPacketLines(uint64_t index, uint64_t frames, std::size_t di1_frames,
                                       const PacketFacts& facts) {
  const double duration_ms = static_cast<double>(frames) * 1000.0 / settings_.frame_rate;
  out_ << std::fixed << std::setprecision(3) << "Packet " << index << ": frames/ch=" << frames
       << ", duration_ms=" << duration_ms << ", close_reason=" << facts.close_reason;
  if (settings_.di1 == Di1Mode::zero) {
    const uint64_t zeroed = facts.zeroed_samples;
    const uint64_t stored = facts.stored_samples;
    const double percent = stored == 0 ? 0.0 : static_cast<double>(zeroed) * 100.0 / static_cast<double>(stored);
    out_ << ", zeroed_on_DI1_change=" << percent << "% (" << zeroed << "/" << stored << ")";
  } else if (settings_.di1 == Di1Mode::trace) {
    out_ << ", di1_trace_frames=" << di1_frames;
  }
  out_ << '\n' << std::flush;
  out_ << "  packets/s(avg)=" << facts.packets_per_second << (facts.packets_per_second == 0.0 ? " (warming up)" : "")
       << '\n' << std::flush;
}
