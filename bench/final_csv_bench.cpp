// The final conversion of the spool into the CSV file, two channels with DI1 trace, against
// conversions that format the same rows with printf or std::to_chars and write each packet
// in one call. Every figure counts only for a file identical to printf's "%.9f" rows.
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "packet_output/final_csv.h"
#include "record/packet.h"
#include "record/spool_file.h"
#include "shared/fixed_decimal.h"

namespace {

// The defaults: 125 kHz over two channels, packets of 100 ms.
constexpr double frame_rate = 62500.0;
constexpr std::size_t frames_per_packet = 6250;
constexpr std::size_t packet_count = 320;  // 2 M rows, 32 s of capture

std::vector<Packet> makePackets() {
  std::mt19937_64 random(11);
  std::normal_distribution<double> noise(0.0, 0.002);
  std::vector<Packet> packets(packet_count);
  uint64_t frame = 0;
  for (std::size_t p = 0; p < packet_count; ++p) {
    Packet& packet = packets[p];
    packet.index = p + 1;
    packet.channel_count = 2;
    packet.has_di1_trace = true;
    for (std::size_t j = 0; j < frames_per_packet; ++j, ++frame) {
      const double phase = static_cast<double>(frame) * 0.001;
      // Volts as the module reports them: 24-bit codes of the +-0.2 V range.
      auto code = [](double volts) { return std::round(volts / 0.2 * 6000000.0) * 0.2 / 6000000.0; };
      packet.ch1.push_back(code(0.15 * std::sin(phase) + noise(random)));
      packet.ch2.push_back(code(0.1 * std::cos(3.0 * phase) + noise(random)));
      packet.di1.push_back(static_cast<uint8_t>((frame / 700) % 2));
    }
  }
  return packets;
}

struct Fixture {
  Fixture() : packets(makePackets()) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("final_csv_bench_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    files.csv_path = (dir / "capture.csv").string();
    files.svg_path = (dir / "capture.svg").string();
    files.live_html_path = (dir / "live_plot.html").string();
    files.live_json_path = (dir / "live_plot.json").string();
  }
  ~Fixture() { std::filesystem::remove_all(std::filesystem::path(files.csv_path).parent_path()); }

  // What a capture leaves behind: an empty CSV file and the spool of every packet.
  void writeSpool() const {
    SpoolFile spool(files);
    initSpool(spool, 2, true, {});
    for (const Packet& packet : packets) appendSpoolRecord(spool, packet, {packet.index});
  }

  std::string readCsv() const {
    std::ifstream in(files.csv_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::vector<Packet> packets;
  OutputFiles files;
};

const char* const header = "packet_index,frame_index,global_frame_index,time_s,packet_time_s,ch1_v,ch2_v,di1\n";

char* printfRow(char* out, const Packet& packet, uint64_t j, uint64_t g) {
  return out + std::snprintf(out, 4 * kFixed9MaxChars, "%llu,%llu,%llu,%.9f,%.9f,%.9f,%.9f,%u\n",
                             static_cast<unsigned long long>(packet.index), static_cast<unsigned long long>(j),
                             static_cast<unsigned long long>(g), static_cast<double>(g) / frame_rate,
                             static_cast<double>(j) / frame_rate, packet.ch1[j], packet.ch2[j],
                             static_cast<unsigned>(packet.di1[j]));
}

char* toCharsRow(char* out, const Packet& packet, uint64_t j, uint64_t g) {
  char* const end = out + 4 * kFixed9MaxChars + 64;
  auto fixed9 = [&](double value) {
    out = std::to_chars(out, end, value, std::chars_format::fixed, 9).ptr;
    *out++ = ',';
  };
  for (uint64_t value : {packet.index, j, g}) {
    out = std::to_chars(out, end, value).ptr;
    *out++ = ',';
  }
  fixed9(static_cast<double>(g) / frame_rate);
  fixed9(static_cast<double>(j) / frame_rate);
  fixed9(packet.ch1[j]);
  fixed9(packet.ch2[j]);
  *out++ = static_cast<char>('0' + packet.di1[j]);
  *out++ = '\n';
  return out;
}

// A plain conversion: each packet's rows formatted into memory and written in one call.
template <char* (*row)(char*, const Packet&, uint64_t, uint64_t)>
std::string convertWith(const Fixture& fixture, bool write_file) {
  std::ofstream csv;
  if (write_file) csv.open(fixture.files.csv_path, std::ios::binary | std::ios::trunc);
  std::string all = write_file ? std::string() : std::string(header);
  std::vector<char> text(frames_per_packet * (4 * kFixed9MaxChars + 64));
  if (write_file) csv << header;
  uint64_t g = 0;
  for (const Packet& packet : fixture.packets) {
    char* out = text.data();
    for (uint64_t j = 0; j < packet.ch1.size(); ++j, ++g) out = row(out, packet, j, g);
    if (write_file) {
      csv.write(text.data(), out - text.data());
    } else {
      all.append(text.data(), out);
    }
  }
  return all;
}

void finishState(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(packet_count * frames_per_packet));
}

// Built once for every benchmark and repetition.
const Fixture& fixture() {
  static const Fixture instance;
  return instance;
}

const std::string& expectedCsv() {
  static const std::string text = convertWith<printfRow>(fixture(), false);
  return text;
}

// The conversion at the end of a run, with its rows formatted on the calling thread alone: the
// figure is one core's, as the baselines' are.
void convertOnOneThread(const OutputFiles& files) {
  const std::string spool_path = SpoolFile::pathFor(files);
  writeFinalCsv(spool_path, files.csv_path, frame_rate, SpoolSource::this_run, 1);
  std::filesystem::remove(spool_path);
}

void writeFinalCsvRows(benchmark::State& state) {
  const Fixture& fixture = ::fixture();
  const std::string& expected = expectedCsv();
  fixture.writeSpool();
  convertOnOneThread(fixture.files);
  if (fixture.readCsv() != expected) state.SkipWithError("CSV differs from printf's rows");
  for (auto _ : state) {
    state.PauseTiming();
    fixture.writeSpool();
    state.ResumeTiming();
    convertOnOneThread(fixture.files);
  }
  finishState(state);
}

template <char* (*row)(char*, const Packet&, uint64_t, uint64_t)>
void baselineRows(benchmark::State& state) {
  const Fixture& fixture = ::fixture();
  const std::string& expected = expectedCsv();
  convertWith<row>(fixture, true);
  if (fixture.readCsv() != expected) state.SkipWithError("CSV differs from printf's rows");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(fixture.files.csv_path);
    state.ResumeTiming();
    convertWith<row>(fixture, true);
  }
  finishState(state);
}

BENCHMARK(writeFinalCsvRows)->Name("final_csv/writeFinalCsv")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(baselineRows<printfRow>)->Name("final_csv/snprintf")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(baselineRows<toCharsRow>)->Name("final_csv/to_chars")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
