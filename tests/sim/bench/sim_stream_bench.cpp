// Cost of the simulated stream inside a tool's process at the module's top rate:
// 2 MHz ADC + 2 MHz DIN (4 Mwords/s). Prints words per second of generation and
// decoding, and the share of one core a real-time run takes (CPU time / wall time).
// BM_TopRateFast reads bench/scenarios/top_rate_fast.txt as the packet tool reads it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/vendor_api.h"

namespace {

constexpr uint32_t block = 32768;

std::string writeScenario(const char* pacing) {
  const std::string path = (std::filesystem::temp_directory_path() / "sim_stream_bench_scenario.txt").string();
  std::ofstream(path) << "analog_2 sine amp=150mV freq=100Hz\nanalog_3 chirp amp=100mV f0=50Hz f1=500Hz sweep=1s\n"
                         "di1 runs low 7ms high 300us low 13ms high 200us\n"
                         "di_syn2 square period=50ms duty=0.4 phase=5ms\nstart_in square freq=20kHz duty=0.5\n"
                      << "pacing " << pacing << "\n";
  return path;
}

// Internal 2 MHz reference, or (external) the 2 MHz clock on DI_SYN1 that the packet tool
// declares; two channels on inputs 2 and 3, either way one ADC and one DIN word a tick.
struct Stream {
  explicit Stream(const std::string& scenario_path, bool external = false) {
    setenv("E502_SIM_SCENARIO", scenario_path.c_str(), 1);
    unsetenv("E502_SIM_TRACE");
    h = api.X502_Create();
    if (h == nullptr || api.E502_OpenUsb(h, nullptr) != 0) throw std::runtime_error("cannot open the simulated module");
    api.X502_SetSyncMode(h, external ? 2 : 0);
    if (external)
      api.X502_SetExtRefFreqValue(h, 2000000);  // refused, as the tool sees it, but the wired clock runs at it
    else
      api.X502_SetRefFreq(h, 2000000);
    api.X502_SetLChannelCount(h, 2);
    api.X502_SetLChannel(h, 0, 2, 1, 5, 1);
    api.X502_SetLChannel(h, 1, 3, 1, 5, 1);
    double adc = 2000000, din = 2000000;
    api.X502_SetAdcFreq(h, &adc, nullptr);
    api.X502_SetDinFreq(h, &din);
    api.X502_SetStreamBufSize(h, 0, 8388608);
    api.X502_SetStreamStep(h, 0, block);
    api.X502_StreamsEnable(h, 3);
    if (api.X502_StreamsStart(h) != 0) throw std::runtime_error("cannot start the streams");
  }
  ~Stream() {
    api.X502_StreamsStop(h);
    api.X502_Close(h);
    api.X502_Free(h);
  }
  VendorApi api{packetToolSymbols()};
  X502Handle h = nullptr;
  std::vector<uint32_t> raw = std::vector<uint32_t>(block), din_words = std::vector<uint32_t>(block);
  std::vector<double> adc_values = std::vector<double>(block);
};

void BM_GenerateAsFastAsRead(benchmark::State& state) {
  Stream s(writeScenario("as_fast_as_read"));
  for (auto _ : state) benchmark::DoNotOptimize(s.api.X502_Recv(s.h, s.raw.data(), block, 0));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * block);
}
BENCHMARK(BM_GenerateAsFastAsRead);

void BM_Decode(benchmark::State& state) {
  Stream s(writeScenario("as_fast_as_read"));
  s.api.X502_Recv(s.h, s.raw.data(), block, 0);
  for (auto _ : state) {
    uint32_t adc_count = block, din_count = block;
    benchmark::DoNotOptimize(s.api.X502_ProcessData(s.h, s.raw.data(), block, 1, s.adc_values.data(), &adc_count,
                                                    s.din_words.data(), &din_count));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * block);
}
BENCHMARK(BM_Decode);

// Square waves and slow digital lines, read block by block as the packet tool reads the
// module at its top rate: ready count, a full block, then (decode:1) decoding it.
void BM_TopRateFast(benchmark::State& state) {
  Stream s(BENCH_SCENARIO_DIR "/top_rate_fast.txt", true);
  const bool decode = state.range(0) != 0;
  for (auto _ : state) {
    uint32_t ready = 0, adc_count = block, din_count = block;
    s.api.X502_GetRecvReadyCount(s.h, &ready);
    const int32_t got = s.api.X502_Recv(s.h, s.raw.data(), block, 0);
    if (got != static_cast<int32_t>(block)) throw std::runtime_error("short block from the simulated module");
    if (decode)
      benchmark::DoNotOptimize(s.api.X502_ProcessData(s.h, s.raw.data(), block, 1, s.adc_values.data(), &adc_count,
                                                      s.din_words.data(), &din_count));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * block);
}
BENCHMARK(BM_TopRateFast)->ArgName("decode")->Arg(0)->Arg(1);

// One iteration is one second of a real-time stream read as the packet tool reads it;
// CPU time over wall time is the share of a core the simulator and the decoding take.
void BM_RealTimeLoopAtTopRate(benchmark::State& state) {
  Stream s(writeScenario("real_time"));
  uint64_t words = 0;
  for (auto _ : state) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
      uint32_t ready = 0, count = block, timeout = 50;
      if (s.api.X502_GetRecvReadyCount(s.h, &ready) == 0 && ready > 0) count = std::min(ready, block), timeout = 0;
      const int32_t got = s.api.X502_Recv(s.h, s.raw.data(), count, timeout);
      if (got <= 0) continue;
      uint32_t adc_count = block, din_count = block;
      s.api.X502_ProcessData(s.h, s.raw.data(), static_cast<uint32_t>(got), 1, s.adc_values.data(), &adc_count,
                             s.din_words.data(), &din_count);
      words += static_cast<uint32_t>(got);
    }
  }
  state.counters["words_per_s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RealTimeLoopAtTopRate)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
