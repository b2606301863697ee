// The per-pair path of the packet tool: a decoded block goes into the pairing queues, every
// (sample, DIN word) pair goes through the assembler into the packet under construction, and
// finished packets move into the history. No files: the sink only counts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <utility>
#include <vector>

#include "packet/receive_loop.h"
#include "packet_output/packet_history.h"

namespace {

// The module's top rate, two channels: 2 MHz of ADC samples, a DIN word with each, and the
// default scenario's lines: packets of 20 ms every 50 ms on DI_SYN2, DI1 high for 300 us
// after 7 ms low and for 200 us after 13 ms low.
constexpr double pair_rate = 2000000.0;
constexpr std::size_t block_pairs = 16384;  // a 32768-word receive
constexpr std::size_t fixture_pairs = 2000000;

bool highWithin(double t, double period, double start, double length) {
  const double in_cycle = t - period * static_cast<double>(static_cast<uint64_t>(t / period));
  return in_cycle >= start && in_cycle < start + length;
}

struct DecodedStream {
  std::vector<double> adc;
  std::vector<uint32_t> din;
};

DecodedStream makeStream() {
  DecodedStream stream;
  stream.adc.resize(fixture_pairs);
  stream.din.resize(fixture_pairs);
  uint32_t noise = 12345;
  for (std::size_t i = 0; i < fixture_pairs; ++i) {
    const double t = static_cast<double>(i) / pair_rate;
    noise = noise * 1664525u + 1013904223u;
    stream.adc[i] = 0.15 * static_cast<double>(static_cast<int32_t>(noise >> 8) - (1 << 23)) / (1 << 23);
    uint32_t word = 0;
    if (highWithin(t, 0.050, 0.005, 0.020)) word |= 0x22000;
    if (highWithin(t, 0.0205, 0.007, 0.0003) || highWithin(t, 0.0205, 0.0203, 0.0002)) word |= 0x1;
    stream.din[i] = word;
  }
  return stream;
}

// Keeps the newest packets as the run's outputs do, so that the lists go round as in a run.
struct CountingSink : PacketSink {
  uint64_t packets = 0;
  PacketHistory history{50};
  Packet takePacket(Packet&& packet, const PacketFacts&) override {
    ++packets;
    return history.push(std::move(packet));
  }
};

void perPair(benchmark::State& state, SyncMode start, StopMode stop, Di1Mode di1) {
  static const DecodedStream stream = makeStream();
  AssemblerSettings settings;
  settings.start = start;
  settings.stop = stop;
  settings.channel_count = 2;
  settings.di1 = di1;
  settings.max_frames = 100000;  // 100 ms at 1 MHz per channel
  settings.frame_rate = pair_rate / 2;

  PacketBuffer buffer;
  CaptureStats stats;
  stats.start(0);
  CountingSink sink;
  std::ostream console(nullptr);  // packet lines go nowhere
  PacketAssembler assembler(settings, buffer, stats, sink, console, [] { return uint64_t{0}; });
  PairingQueues queues(block_pairs);

  std::size_t offset = 0;
  for (auto _ : state) {
    pairDecodedBlock(queues, std::span(stream.adc).subspan(offset, block_pairs),
                     std::span(stream.din).subspan(offset, block_pairs), assembler);
    offset += block_pairs;
    if (offset + block_pairs > fixture_pairs) offset = 0;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(block_pairs));
  state.counters["packets"] = static_cast<double>(sink.packets);
}

// The defaults: packets between DI_SYN2 edges, samples zeroed on DI1 changes.
BENCHMARK_CAPTURE(perPair, gated_zero, SyncMode::di_syn2_rise, StopMode::di_syn2_fall, Di1Mode::zero);
// Every pair stored, DI1 kept as a trace: the heaviest path.
BENCHMARK_CAPTURE(perPair, immediate_trace, SyncMode::internal, StopMode::frames, Di1Mode::trace);

}  // namespace

BENCHMARK_MAIN();
