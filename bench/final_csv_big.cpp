// The final conversion of a spool too large for the page cache to hide the disk, run as its
// own process so that its peak memory and its time can be measured apart from the making of
// the spool. scripts/bench drives it.
//   final_csv_big spool <path> <frames> [frames per packet]   two channels and DI1 trace
//   final_csv_big convert <spool> <csv> <workers|default>     prints "seconds csv_bytes"
//   final_csv_big format <spool> <workers|default>            the same rows, read and formatted
//                                                             but never written: "seconds rows"
//   final_csv_big hdf5 <spool> <h5> <workers|default>         the HDF5 file alone, as format:hdf5
//                                                             writes it: "seconds h5_bytes"
//   final_csv_big both <spool> <csv> <h5> <workers|default>   both from one read, as format:both:
//                                                             "seconds csv_bytes h5_bytes"
//   final_csv_big workers                                     the default pool's thread count
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "packet_output/csv_piece.h"
#include "packet_output/csv_piece_text.h"
#include "packet_output/final_csv.h"
#include "packet_output/final_hdf5.h"
#include "packet_output/ordered_pieces.h"
#include "packet_output/spool_pieces.h"
#include "record/packet.h"
#include "record/spool_file.h"
#include "shared/held_file.h"

namespace {

// The defaults: 125 kHz over two channels, packets of 100 ms.
constexpr double frame_rate = 62500.0;
constexpr double adc_rate = 2 * frame_rate;

// The spool of a capture: writes it beside a CSV path of its own name, then moves it; its
// packet table stays beside it (packetTablePathFor), packets 50 ms apart.
void makeSpool(const std::string& path, uint64_t frames, uint64_t frames_per_packet) {
  const std::string csv = path + ".csv";
  const OutputFiles files{csv, "", "", ""};
  {
    SpoolFile spool(files);
    initSpool(spool, 2, true, {adc_rate, false});
    std::mt19937_64 random(11);
    std::normal_distribution<double> noise(0.0, 0.002);
    // Volts as the module reports them: 24-bit codes of the +-0.2 V range.
    auto code = [](double volts) { return std::round(volts / 0.2 * 6000000.0) * 0.2 / 6000000.0; };
    Packet packet;
    packet.channel_count = 2;
    packet.has_di1_trace = true;
    for (uint64_t frame = 0; frame < frames;) {
      const uint64_t count = std::min(frames_per_packet, frames - frame);
      ++packet.index;
      packet.ch1.resize(count);
      packet.ch2.resize(count);
      packet.di1.resize(count);
      for (uint64_t j = 0; j < count; ++j, ++frame) {
        const double phase = static_cast<double>(frame) * 0.001;
        packet.ch1[j] = code(0.15 * std::sin(phase) + noise(random));
        packet.ch2[j] = code(0.1 * std::cos(3.0 * phase) + noise(random));
        packet.di1[j] = static_cast<uint8_t>((frame / 700) % 2);
      }
      appendSpoolRecord(spool, packet, {packet.index, 0, 0, packet.index * static_cast<uint64_t>(adc_rate / 20)});
    }
  }
  std::filesystem::rename(SpoolFile::pathFor(files), path);
  std::filesystem::remove(csv);
}

// The conversion's reading and formatting without its file: how far the pool carries the part
// of the work that is the program's own, where the kernel's copy of the text into one file
// does not set the pace. The last byte of every piece is summed so that no piece's text goes
// unused.
uint64_t formatOnly(const std::string& spool_path, unsigned workers) {
  SpoolPieces spool(spool_path, SpoolSource::this_run);
  spool.columnHeader();
  const CsvPieceText rows(frame_rate, spool.di1Trace());
  uint64_t row_count = 0;
  uint64_t pieces = 0;
  uint64_t digest = 0;
  processPiecesInOrder(
      workers, [&](CsvPiece& piece) { return spool.next(piece); }, [&](CsvPiece& piece) { rows.write(piece); },
      [&](const CsvPiece& piece) {
        row_count += piece.rows;
        ++pieces;
        if (piece.text_size > 0) digest += static_cast<unsigned char>(piece.text[piece.text_size - 1]);
      });
  if (digest != pieces * '\n') throw std::runtime_error("a formatted piece does not end its last row");
  return row_count;
}

// The final pass of a run with an HDF5 file, as RunOutputs makes it; csv_path empty: none.
void writeFinalFiles(const std::string& spool_path, const std::string& csv_path, const std::string& hdf5_path,
                     unsigned workers) {
  std::unique_ptr<HeldFile> csv;
  if (!csv_path.empty()) csv = std::make_unique<HeldFile>(csv_path, "Cannot open CSV: ");
  HeldFile part(hdf5_path + ".part", "Cannot open HDF5 file: ");
  part.discardUnlessCommitted();
  RunRecord record;
  record.tool = "final_csv_big";
  record.frame_rate_hz = frame_rate;
  record.adc_rate_hz = adc_rate;
  record.channel_count = 2;
  FinalHdf5 hdf5(part, hdf5_path, record);
  writeFinalOutputs(spool_path, csv.get(), csv_path, &hdf5, frame_rate, SpoolSource::this_run, workers);
  hdf5.finish(nullptr);
}

unsigned workerCount(const std::string& workers) {
  return workers == "default" ? defaultPieceWorkers() : static_cast<unsigned>(std::stoul(workers));
}

int usage() {
  std::fprintf(stderr,
               "usage: final_csv_big spool <path> <frames> [frames per packet]\n"
               "       final_csv_big convert <spool> <csv> <workers|default>\n"
               "       final_csv_big format <spool> <workers|default>\n"
               "       final_csv_big hdf5 <spool> <h5> <workers|default>\n"
               "       final_csv_big both <spool> <csv> <h5> <workers|default>\n"
               "       final_csv_big workers\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "spool" && (argc == 4 || argc == 5)) {
      makeSpool(argv[2], std::stoull(argv[3]), argc == 5 ? std::stoull(argv[4]) : 6250);
      return 0;
    }
    if (command == "convert" && argc == 5) {
      const auto start = std::chrono::steady_clock::now();
      writeFinalCsv(argv[2], argv[3], frame_rate, SpoolSource::this_run, workerCount(argv[4]));
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      std::printf("%.3f %llu\n", elapsed.count(), static_cast<unsigned long long>(std::filesystem::file_size(argv[3])));
      return 0;
    }
    if ((command == "hdf5" && argc == 5) || (command == "both" && argc == 6)) {
      const bool both = command == "both";
      const std::string csv = both ? argv[3] : "";
      const std::string h5 = argv[both ? 4 : 3];
      const auto start = std::chrono::steady_clock::now();
      writeFinalFiles(argv[2], csv, h5, workerCount(argv[both ? 5 : 4]));
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      const auto bytes = [](const std::string& path) {
        return static_cast<unsigned long long>(std::filesystem::file_size(path));
      };
      if (both) {
        std::printf("%.3f %llu %llu\n", elapsed.count(), bytes(csv), bytes(h5));
      } else {
        std::printf("%.3f %llu\n", elapsed.count(), bytes(h5));
      }
      return 0;
    }
    if (command == "workers" && argc == 2) {
      std::printf("%u\n", defaultPieceWorkers());
      return 0;
    }
    if (command == "format" && argc == 4) {
      const auto start = std::chrono::steady_clock::now();
      const uint64_t rows = formatOnly(argv[2], workerCount(argv[3]));
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      std::printf("%.3f %llu\n", elapsed.count(), static_cast<unsigned long long>(rows));
      return 0;
    }
    return usage();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Error: %s\n", error.what());
    return 1;
  }
}
