// The plot outputs of the packet tool on long packets: one live snapshot (both files) of a
// two-channel packet of 200000 frames with DI1 trace, and the final SVG of 50 such packets.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "packet_output/final_svg.h"
#include "packet_output/live_snapshot.h"
#include "packet_output/trace_reduction.h"
#include "record/packet.h"

namespace {

// Shared by every benchmark here; with the rate below, one packet spans 200000 / 1000000 = 0.2 s.
// The registered names spell out 200000, so a change here must be carried into them by hand.
constexpr std::size_t frames_per_packet = 200000;
constexpr double frame_rate = 1000000.0;

// Seeding the generator with the index makes a packet repeatable from run to run, while packets of
// different index carry different noise.
Packet makePacket(uint64_t index) {
  std::mt19937_64 random(index);
  std::normal_distribution<double> noise(0.0, 0.002);
  Packet packet;
  packet.index = index;
  packet.channel_count = 2;
  packet.has_di1_trace = true;
  packet.ch1.resize(frames_per_packet);
  packet.ch2.resize(frames_per_packet);
  packet.di1.resize(frames_per_packet);
  for (std::size_t i = 0; i < frames_per_packet; ++i) {
    // Over 200000 frames the phase reaches about 60 rad, so CH1 runs through roughly 9.5 cycles
    // and CH2, at twice the phase, through 19.
    const double phase = static_cast<double>(i) * 0.0003;
    packet.ch1[i] = 0.15 * std::sin(phase) + noise(random);
    packet.ch2[i] = 0.1 * std::cos(2.0 * phase) + noise(random);
    // Toggles every 7300 frames: 0 up to frame 7299, 1 from 7300, and so on, giving 28 runs of
    // which the last is cut short.
    packet.di1[i] = static_cast<uint8_t>((i / 7300) % 2);
  }
  return packet;
}

// Owns a directory named after the steady clock's count and deletes it with everything inside on
// destruction. The destructor finds it again as the parent of csv_path, so that path must stay
// inside it; a copy would delete the same directory.
struct OutputDir {
  OutputDir() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("plot_outputs_bench_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    files.csv_path = (dir / "capture.csv").string();
    files.svg_path = (dir / "capture.svg").string();
    files.live_html_path = (dir / "live_plot.html").string();
    files.live_json_path = (dir / "live_plot.json").string();
  }
  ~OutputDir() { std::filesystem::remove_all(std::filesystem::path(files.csv_path).parent_path()); }
  OutputFiles files;
};

void liveSnapshot(benchmark::State& state) {
  const OutputDir dir;
  const Packet packet = makePacket(7);
  for (auto _ : state)
    writeLiveSnapshot(dir.files, {frame_rate, 0, BuildVariant::full}, packet,
                      {7, 12.5, "duration limit", 0, 2 * frames_per_packet});
  // One item is a whole snapshot, so the rate reads as snapshots per second, not frames.
  state.SetItemsProcessed(state.iterations());
}

void finalSvg(benchmark::State& state) {
  const OutputDir dir;
  std::vector<Packet> packets;
  // All 50 packets, 10 million frames, are built before timing starts.
  for (uint64_t index = 1; index <= 50; ++index) packets.push_back(makePacket(index));
  for (auto _ : state) writeFinalSvg(dir.files, packets, frame_rate, 0.2, BuildVariant::full);
  state.SetItemsProcessed(state.iterations());
  // Read after the loop, once an iteration has written the SVG, and before dir's destructor
  // deletes it.
  state.SetLabel(std::to_string(std::filesystem::file_size(dir.files.svg_path)) + " bytes");
}

// The parts on their own: one min/max scan, the magnitude trace, a packet's reductions.
void reduceOneTrace(benchmark::State& state) {
  const Packet packet = makePacket(3);
  // 200000 frames over 800 buckets is 250 frames each; DoNotOptimize keeps the unused result from
  // being optimized away.
  for (auto _ : state) benchmark::DoNotOptimize(reduceMinMax(packet.ch1, 800));
}

void magnitude(benchmark::State& state) {
  const Packet packet = makePacket(3);
  for (auto _ : state) benchmark::DoNotOptimize(magnitudeTrace(packet));
}

// What the final SVG reduces of each packet: CH1, CH2 and the magnitude, 1200 buckets each.
void reducePacketForSvg(benchmark::State& state) {
  const Packet packet = makePacket(3);
  for (auto _ : state) benchmark::DoNotOptimize(reducePacket(packet, 1200, true));
}

// The two benchmarks that write files are measured in wall time, since time spent waiting on the
// disk would not show as CPU time.
BENCHMARK(liveSnapshot)->Name("live_snapshot/200000_frames")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(finalSvg)->Name("final_svg/50_packets")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(reduceOneTrace)->Name("reduce_min_max/200000_frames")->Unit(benchmark::kMicrosecond);
BENCHMARK(magnitude)->Name("magnitude_trace/200000_frames")->Unit(benchmark::kMicrosecond);
BENCHMARK(reducePacketForSvg)->Name("reduce_packet/200000_frames_1200_buckets")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
