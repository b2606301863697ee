// Formatting cost of the CSV's nine-decimal numbers: one double at a time, and whole rows of
// the final CSV shape, with printf, std::to_chars and writeFixed9.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "shared/fixed_decimal.h"

namespace {

struct Snprintf {
  static char* fixed9(char* out, double value) {
    return out + std::snprintf(out, kFixed9MaxChars + 1, "%.9f", value);
  }
};

struct ToChars {
  static char* fixed9(char* out, double value) {
    return std::to_chars(out, out + kFixed9MaxChars, value, std::chars_format::fixed, 9).ptr;
  }
};

struct Fixed9 {
  static char* fixed9(char* out, double value) { return writeFixed9(out, value); }
};

constexpr double frame_rate = 62500.0;

// The columns of a two-channel capture with DI1 trace: times on the frame grid, voltages of a
// noisy sine within the +-10 V range, and a slowly toggling DI1.
struct Frames {
  std::vector<double> ch1;
  std::vector<double> ch2;
  std::vector<std::uint8_t> di1;
};

Frames makeFrames(std::size_t count) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> noise(0.0, 0.002);
  Frames frames;
  for (std::size_t i = 0; i < count; ++i) {
    const double phase = static_cast<double>(i) * 0.001;
    frames.ch1.push_back(4.5 * std::sin(phase) + noise(random));
    frames.ch2.push_back(0.25 * std::cos(3.0 * phase) + noise(random));
    frames.di1.push_back(static_cast<std::uint8_t>((i / 700) % 2));
  }
  return frames;
}

// A mix of all four double columns, as the CSV writer sees them.
std::vector<double> makeColumnValues(std::size_t count) {
  const Frames frames = makeFrames(count / 4);
  std::vector<double> values;
  for (std::size_t j = 0; j < frames.ch1.size(); ++j) {
    const double g = static_cast<double>(j + 1000000);
    values.push_back(g / frame_rate);
    values.push_back(static_cast<double>(j) / frame_rate);
    values.push_back(frames.ch1[j]);
    values.push_back(frames.ch2[j]);
  }
  return values;
}

template <typename Formatter>
void perDouble(benchmark::State& state) {
  constexpr std::size_t count = 4096;  // a power of two, so the index wraps with a mask
  const std::vector<double> values = makeColumnValues(count);
  char buffer[kFixed9MaxChars + 1];
  std::size_t i = 0;
  for (auto _ : state) {
    char* end = Formatter::fixed9(buffer, values[i]);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
    i = (i + 1) & (count - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

char* writeInteger(char* out, std::uint64_t value) { return std::to_chars(out, out + 20, value).ptr; }

template <typename Formatter>
char* writeRow(char* out, std::uint64_t packet, std::uint64_t j, std::uint64_t g, const Frames& frames) {
  out = writeInteger(out, packet);
  *out++ = ',';
  out = writeInteger(out, j);
  *out++ = ',';
  out = writeInteger(out, g);
  *out++ = ',';
  out = Formatter::fixed9(out, static_cast<double>(g) / frame_rate);
  *out++ = ',';
  out = Formatter::fixed9(out, static_cast<double>(j) / frame_rate);
  *out++ = ',';
  out = Formatter::fixed9(out, frames.ch1[j]);
  *out++ = ',';
  out = Formatter::fixed9(out, frames.ch2[j]);
  *out++ = ',';
  *out++ = static_cast<char>('0' + frames.di1[j]);
  *out++ = '\n';
  return out;
}

// The printf row is one call per row, as a printf-based writer would do it.
template <>
char* writeRow<Snprintf>(char* out, std::uint64_t packet, std::uint64_t j, std::uint64_t g, const Frames& frames) {
  return out + std::snprintf(out, 4 * kFixed9MaxChars, "%llu,%llu,%llu,%.9f,%.9f,%.9f,%.9f,%u\n",
                             static_cast<unsigned long long>(packet), static_cast<unsigned long long>(j),
                             static_cast<unsigned long long>(g), static_cast<double>(g) / frame_rate,
                             static_cast<double>(j) / frame_rate, frames.ch1[j], frames.ch2[j],
                             static_cast<unsigned>(frames.di1[j]));
}

// One iteration formats one packet of 4096 frames into memory, as the final conversion does.
template <typename Formatter>
void rowWriter(benchmark::State& state) {
  constexpr std::size_t frames_per_packet = 4096;
  const Frames frames = makeFrames(frames_per_packet);
  std::vector<char> text(frames_per_packet * (3 * 20 + 4 * kFixed9MaxChars + 8));
  std::uint64_t packet = 1000;
  std::uint64_t g = 1000 * frames_per_packet;

  // A figure only counts for text identical to printf's.
  std::vector<char> reference(text.size());
  char* ours = text.data();
  char* theirs = reference.data();
  for (std::size_t j = 0; j < frames_per_packet; ++j) {
    ours = writeRow<Formatter>(ours, packet, j, g + j, frames);
    theirs = writeRow<Snprintf>(theirs, packet, j, g + j, frames);
  }
  if (!std::equal(text.data(), ours, reference.data(), theirs)) state.SkipWithError("rows differ from printf's");

  std::size_t bytes = 0;
  for (auto _ : state) {
    char* out = text.data();
    for (std::size_t j = 0; j < frames_per_packet; ++j) out = writeRow<Formatter>(out, packet, j, g++, frames);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    bytes += static_cast<std::size_t>(out - text.data());
    ++packet;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames_per_packet));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

BENCHMARK(perDouble<Snprintf>)->Name("fixed9/snprintf");
BENCHMARK(perDouble<ToChars>)->Name("fixed9/to_chars");
BENCHMARK(perDouble<Fixed9>)->Name("fixed9/writeFixed9");
BENCHMARK(rowWriter<Snprintf>)->Name("csv_row/snprintf");
BENCHMARK(rowWriter<ToChars>)->Name("csv_row/to_chars");
BENCHMARK(rowWriter<Fixed9>)->Name("csv_row/writeFixed9");

}  // namespace

BENCHMARK_MAIN();
