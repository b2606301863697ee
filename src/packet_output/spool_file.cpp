/*
 * Starts the spool file and then adds packets to it, one record per call. initSpool has to run
 * first, since it truncates the file and writes the header that appendPacket's records follow. A
 * record's header and its blocks are written from the same frame count and flags, so a reader can
 * work out from the header alone where the record ends. A failure to open or write the spool is
 * thrown with its path.
 */
#include "packet_output/spool_file.h"

#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "packet_output/trace_reduction.h"
#include "platform/output_file.h"

namespace {

// values must hold at least count elements. On a little-endian machine their memory already has
// the file's form and goes out in one write.
void writeDoubles(platform::OutputFile& out, const std::vector<double>& values, uint64_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    out.write(reinterpret_cast<const char*>(values.data()), count * sizeof(double));
  } else {
    // A multiple of 8, so the chunk is exactly full after 64 doubles and no value straddles two
    // chunks.
    std::array<char, 512> chunk;
    std::size_t used = 0;
    for (uint64_t i = 0; i < count; ++i) {
      SpoolFile::putLittleEndian(chunk.data() + used, std::bit_cast<uint64_t>(values[i]), 8);
      used += 8;
      // The second condition sends the partly filled last chunk: 100 doubles go out as 512 and
      // then 288 bytes.
      if (used == chunk.size() || i + 1 == count) {
        out.write(chunk.data(), used);
        used = 0;
      }
    }
  }
}

}  // namespace

void initSpool(const OutputFiles& files, int32_t channel_count, bool di1_trace) {
  {
    std::ofstream csv(files.csv_path, std::ios::binary | std::ios::trunc);
    if (!csv) throw std::runtime_error("Cannot prepare CSV output file: " + files.csv_path);
  }
  const std::string spool_path = SpoolFile::pathFor(files);
  std::ofstream spool(spool_path, std::ios::binary | std::ios::trunc);
  if (!spool) throw std::runtime_error("Cannot open CSV spool for writing: " + spool_path);
  std::array<char, SpoolFile::file_header_size> header;
  std::memcpy(header.data(), SpoolFile::magic, 4);
  SpoolFile::putLittleEndian(&header[4], SpoolFile::version, 4);
  SpoolFile::putLittleEndian(&header[8], static_cast<uint32_t>(channel_count), 4);
  SpoolFile::putLittleEndian(&header[12], di1_trace ? 1u : 0u, 4);
  spool.write(header.data(), header.size());
  // The stream buffers these few bytes, so without the flush a failed write would not yet show in
  // the check below.
  spool.flush();
  if (!spool) throw std::runtime_error("Cannot initialize CSV spool: " + spool_path);
}

void appendPacket(const OutputFiles& files, const Packet& packet) {
  const std::string spool_path = SpoolFile::pathFor(files);
  platform::OutputFile spool(spool_path, platform::OutputFile::Mode::append);
  if (!spool.isOpen()) throw std::runtime_error("Cannot open CSV spool for appending: " + spool_path);
  const bool two_channels = packet.channel_count > 1;
  // A set flag promises one DI1 byte per frame, so the trace must then be at least as long as the
  // channels.
  const bool with_di1 = packet.has_di1_trace && !packet.di1.empty();
  const uint64_t frames = frameCount(packet);
  std::array<char, SpoolFile::record_header_size> header;
  SpoolFile::putLittleEndian(&header[0], packet.index, 8);
  SpoolFile::putLittleEndian(&header[8], two_channels ? 2 : 1, 8);
  SpoolFile::putLittleEndian(&header[16], frames, 8);
  SpoolFile::putLittleEndian(&header[24], with_di1 ? 1 : 0, 8);
  // The size of the whole record: 1000 frames of two channels with DI1 take 32 + 1000 * 17 = 17032
  // bytes.
  spool.reserve(header.size() + frames * ((two_channels ? 2 : 1) * sizeof(double) + (with_di1 ? 1 : 0)));
  spool.write(header.data(), header.size());
  // A packet without frames still leaves its header as a record.
  if (frames != 0) {
    writeDoubles(spool, packet.ch1, frames);
    if (two_channels) writeDoubles(spool, packet.ch2, frames);
    // The trace holds 0/1 bytes already, which is the block's own form.
    if (with_di1) spool.write(reinterpret_cast<const char*>(packet.di1.data()), frames);
  }
  // The only check after opening, so the result of close must not be dropped.
  if (!spool.close()) throw std::runtime_error("Cannot append packet to CSV spool: " + spool_path);
}
