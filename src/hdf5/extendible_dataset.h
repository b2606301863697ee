#pragma once

#include <hdf5.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "hdf5/hdf5_failure.h"
#include "hdf5/hdf5_id.h"

// What a dataset that grows as it is written is made of.
struct ExtendibleLayout {
  std::span<const hsize_t> chunk;  // one chunk's extent in each dimension
  std::size_t cache_bytes;         // HDF5's chunk cache for this dataset
  hid_t fill_type = -1;            // the fill value's type, or -1 for HDF5's zeros
  const void* fill = nullptr;      // what reads where nothing was written
};

// An empty chunked dataset at the root of `file`, extendible without bound in every dimension
// of its chunk. Object times are left out, so that the same input gives the same bytes. The
// chunk cache keeps the chunks being filled until they are whole, so that a chunk taken by many
// appends is written once rather than read back and written again for each.
Hdf5Id createExtendibleDataset(hid_t file, const std::string& name, hid_t type, const ExtendibleLayout& layout,
                               const Hdf5Failure& failure);

// The part of the dataset's file space from `start` over `count` (one value per dimension),
// and a memory space of that many values, for one write.
struct Hdf5Selection {
  Hdf5Id file_space;
  Hdf5Id memory_space;
};
Hdf5Selection selectBlock(hid_t dataset, std::span<const hsize_t> start, std::span<const hsize_t> count,
                          const Hdf5Failure& failure);

// Extends a 1-D dataset of `size` values by `count` more and writes them there from `data`:
// one extent change and one write. `size` counts them once they are written.
void appendBlock(hid_t dataset, std::uint64_t& size, std::size_t count, hid_t memory_type, const void* data,
                 const Hdf5Failure& failure);
