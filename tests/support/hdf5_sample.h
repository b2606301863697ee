/*
 * Fills the writer it is given with root attributes, two sample columns, four record columns and
 * one set of rows. The values come from loop counters and constants, so two runs hold the same
 * data. References to earlier columns are used after later ones are made, so the writer must keep
 * its columns in place.
 */
#pragma once

// One HDF5 file with every kind of dataset and attribute the writer makes, from values that
// every machine computes alike (no libm): what the h5py read-back and the Windows build's file
// are checked against.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "hdf5/hdf5_writer.h"

inline void writeHdf5Sample(Hdf5Writer& writer) {
  Hdf5Object& root = writer.root();
  root.setAttribute("tool", "corvane");
  root.setAttribute("frame_rate_hz", 125000.0);
  root.setAttribute("packets", std::uint64_t{3});
  root.setAttribute("offset_frames", std::int64_t{-5});
  const std::vector<std::string> channels = {"ch1", "ch2"};
  root.setAttribute("channels", channels);
  root.setAttribute("note", "time in \u00b5s \u2713");

  auto& ch1 = writer.column<double>("ch1_v", Hdf5Volume::samples);
  auto& di1 = writer.column<std::uint8_t>("di1", Hdf5Volume::samples);
  ch1.setAttribute("units", "V");
  di1.setAttribute("units", "");
  std::vector<double> volts;
  std::vector<std::uint8_t> levels;
  // The blocks differ widely in size and add up to 301000 values a column, so appends of one value
  // and of many meet in one dataset.
  for (const std::size_t block : {1u, 1000u, 200000u, 99999u}) {
    volts.clear();
    levels.clear();
    for (std::size_t i = 0; i < block; ++i) {
      // ch1.size() is the count before this block, as the append comes after the loop, so
      // numbering runs on across blocks. The type is signed because frame 0 gives -1000 * 0.005 =
      // -5 V; unsigned arithmetic would wrap.
      const auto frame = static_cast<std::int64_t>(ch1.size() + i);
      volts.push_back(static_cast<double>(frame % 2001 - 1000) * 0.005);
      levels.push_back(static_cast<std::uint8_t>(frame / 7 % 2));
    }
    ch1.append(volts);
    di1.append(levels);
  }

  auto& index = writer.column<std::uint64_t>("packet_index", Hdf5Volume::records);
  auto& frames = writer.column<std::uint32_t>("packet_frames", Hdf5Volume::records);
  auto& start = writer.column<double>("packet_start_s", Hdf5Volume::records);
  auto& reason = writer.textColumn("close_reason");
  start.setAttribute("units", "s");
  const char* reasons[] = {"DI_SYN2 edge", "duration limit", "user stop"};
  for (std::uint64_t packet = 0; packet < 3; ++packet) {
    index.append(packet);
    frames.append(static_cast<std::uint32_t>(100000 * (packet + 1)));
    start.append(static_cast<double>(packet) * 0.8);
    reason.append(reasons[packet]);
  }
  // A fourth record holds the largest integers and a negative zero, which equals 0.0 in a
  // comparison and differs only in its sign bit.
  index.append(std::numeric_limits<std::uint64_t>::max());
  frames.append(std::numeric_limits<std::uint32_t>::max());
  start.append(-0.0);
  reason.append("");

  auto& windows = writer.rows("window_ch1_v", 100);
  windows.setAttribute("units", "V");
  std::vector<double> row;
  // Against the width of 100 these rows are exact, short, long, empty and exact again.
  for (const std::size_t length : {100u, 98u, 103u, 0u, 100u}) {
    row.clear();
    for (std::size_t i = 0; i < length; ++i) row.push_back(static_cast<double>(i) * 0.25 - 10.0);
    windows.append(row);
  }
}
