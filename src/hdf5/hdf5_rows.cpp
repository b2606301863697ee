#include "hdf5/hdf5_rows.h"

#include <algorithm>
#include <limits>

#include "hdf5/extendible_dataset.h"
#include "hdf5/hdf5_types.h"

namespace {

// Rows of the expected width fill a chunk of this size whole, and a short run leaves at most
// one such chunk mostly empty.
constexpr std::size_t kChunkValues = (64 << 10) / sizeof(double);
// The chunks of the rows being written, across widths up to this many times the expected one,
// stay in the cache until their last row is in.
constexpr std::size_t kCachedChunks = 8;

Hdf5Id createRows(hid_t file, const std::string& name, std::size_t expected_width, const Hdf5Failure& failure) {
  const hsize_t width = std::clamp<std::size_t>(expected_width, 1, kChunkValues);
  const hsize_t chunk[] = {kChunkValues / width, width};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return createExtendibleDataset(file, name, H5T_IEEE_F64LE,
                                 {.chunk = chunk,
                                  .cache_bytes = kCachedChunks * kChunkValues * sizeof(double) + 1,
                                  .fill_type = H5T_NATIVE_DOUBLE,
                                  .fill = &nan},
                                 failure);
}

}  // namespace

Hdf5Rows::Hdf5Rows(std::int64_t file, const std::string& name, std::size_t expected_width, const Hdf5Failure& failure)
    : Hdf5Object(createRows(file, name, expected_width, failure), failure) {}

void Hdf5Rows::append(std::span<const double> row) {
  const hsize_t extent[] = {rows_ + 1, std::max<hsize_t>(width_, row.size())};
  failure_.check(H5Dset_extent(id_.get(), extent));
  if (!row.empty()) {
    const hsize_t start[] = {rows_, 0};
    const hsize_t count[] = {1, row.size()};
    const Hdf5Selection block = selectBlock(id_.get(), start, count, failure_);
    failure_.check(H5Dwrite(id_.get(), H5T_NATIVE_DOUBLE, block.memory_space.get(), block.file_space.get(),
                            H5P_DEFAULT, row.data()));
  }
  rows_ = extent[0];
  width_ = extent[1];
}
