// The gate tool's per-frame path: decoded blocks as its defaults deliver them (2 MHz clock,
// two channels, a DIN word per frame, 8192-word receives, START_IN square at 20 kHz), fed
// to the window assembler. perFrame runs through a second of such blocks, so that it reads
// them from memory; perFrameInCache runs through three blocks that stay in the cache, as the
// receive loop's buffers do, since every receive is decoded into the same ones.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gate/gate_window_assembler.h"

namespace {

constexpr std::size_t raw_block = 8192;
constexpr uint64_t fixture_frames = 1000000;  // one second at 1 MHz per channel
constexpr uint64_t cached_frames = 8192;       // three receives, which end on a frame
constexpr uint64_t frames_per_gate_period = 50;
constexpr uint32_t windows_per_run = 20000;

struct DecodedBlock {
  std::vector<double> adc;
  std::vector<uint32_t> din;
};

// The raw stream runs CH1 with DIN, then CH2, frame after frame; each receive of raw_block
// words decodes into whatever ADC values and DIN words it happened to catch.
std::vector<DecodedBlock> makeBlocks(uint64_t frames) {
  std::vector<DecodedBlock> blocks(1);
  uint32_t noise = 99;
  auto add = [&](bool is_din, double value, uint32_t word) {
    DecodedBlock& block = blocks.back();
    if (is_din) {
      block.din.push_back(word);
    } else {
      block.adc.push_back(value);
    }
    if (block.adc.size() + block.din.size() == raw_block) blocks.emplace_back();
  };
  for (uint64_t frame = 0; frame < frames; ++frame) {
    const bool gate_high = frame % frames_per_gate_period < frames_per_gate_period / 2;
    for (int channel = 0; channel < 2; ++channel) {
      noise = noise * 1664525u + 1013904223u;
      add(false, 0.5 * static_cast<double>(static_cast<int32_t>(noise >> 8) - (1 << 23)) / (1 << 23), 0);
      if (channel == 0) add(true, 0, gate_high ? 0x8000u : 0u);
    }
  }
  blocks.pop_back();  // a partial last block would break the frame pattern when the fixture wraps
  return blocks;
}

void run(benchmark::State& state, BuildVariant variant, const std::vector<DecodedBlock>& blocks) {
  auto fresh = [variant] {
    return std::make_unique<GateWindowAssembler>(windows_per_run, 0, variant, [] { return uint64_t{0}; });
  };
  auto assembler = fresh();
  std::size_t next = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const DecodedBlock& block = blocks[next];
    assembler->addBlock(block.adc, block.din, 1);
    frames += static_cast<int64_t>(block.adc.size() / 2);
    next = next + 1 == blocks.size() ? 0 : next + 1;
    if (assembler->isComplete()) {
      state.PauseTiming();
      assembler = fresh();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(frames);
}

void perFrame(benchmark::State& state, BuildVariant variant) {
  static const std::vector<DecodedBlock> blocks = makeBlocks(fixture_frames);
  run(state, variant, blocks);
}

void perFrameInCache(benchmark::State& state, BuildVariant variant) {
  static const std::vector<DecodedBlock> blocks = makeBlocks(cached_frames);
  run(state, variant, blocks);
}

BENCHMARK_CAPTURE(perFrame, full, BuildVariant::full);
BENCHMARK_CAPTURE(perFrame, basic, BuildVariant::basic);
BENCHMARK_CAPTURE(perFrameInCache, full, BuildVariant::full);
BENCHMARK_CAPTURE(perFrameInCache, basic, BuildVariant::basic);

}  // namespace

BENCHMARK_MAIN();
