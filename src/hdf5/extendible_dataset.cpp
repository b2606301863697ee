/*
 * Creates chunked datasets that start empty and writes blocks into them through paired file and
 * memory selections. The caller holds the dataset's current size; an append grows the extent,
 * selects the new range, writes it and then advances that size. Every HDF5 result passes through
 * the failure object, which throws, while the identifiers close themselves on the way out.
 */
#include "hdf5/extendible_dataset.h"

#include <numeric>
#include <vector>

Hdf5Id createExtendibleDataset(hid_t file, const std::string& name, hid_t type, const ExtendibleLayout& layout,
                               const Hdf5Failure& failure) {
  const int rank = static_cast<int>(layout.chunk.size());
  // HDF5 accepts unlimited maximum dimensions only with a chunked layout, so the chunk set below
  // is required.
  const std::vector<hsize_t> empty(layout.chunk.size(), 0);
  const std::vector<hsize_t> unlimited(layout.chunk.size(), H5S_UNLIMITED);
  const Hdf5Id space(failure.check(H5Screate_simple(rank, empty.data(), unlimited.data())), H5Sclose);

  const Hdf5Id creation(failure.check(H5Pcreate(H5P_DATASET_CREATE)), H5Pclose);
  failure.check(H5Pset_chunk(creation.get(), rank, layout.chunk.data()));
  failure.check(H5Pset_obj_track_times(creation.get(), false));
  if (layout.fill != nullptr) failure.check(H5Pset_fill_value(creation.get(), layout.fill_type, layout.fill));

  // Whole chunks go first (w0 = 1): an append fills each chunk once, front to back.
  const Hdf5Id access(failure.check(H5Pcreate(H5P_DATASET_ACCESS)), H5Pclose);
  failure.check(H5Pset_chunk_cache(access.get(), 521, layout.cache_bytes, 1.0));

  return Hdf5Id(failure.check(H5Dcreate2(file, name.c_str(), type, space.get(), H5P_DEFAULT, creation.get(), access.get())),
                H5Dclose);
}

Hdf5Selection selectBlock(hid_t dataset, std::span<const hsize_t> start, std::span<const hsize_t> count,
                          const Hdf5Failure& failure) {
  Hdf5Selection selection{Hdf5Id(failure.check(H5Dget_space(dataset)), H5Sclose), Hdf5Id()};
  failure.check(
      H5Sselect_hyperslab(selection.file_space.get(), H5S_SELECT_SET, start.data(), nullptr, count.data(), nullptr));
  // The memory side is one flat run, whatever the dataset's rank: a count of {1, 500} gives 500
  // values.
  const hsize_t values = std::accumulate(count.begin(), count.end(), hsize_t{1}, std::multiplies<>());
  selection.memory_space = Hdf5Id(failure.check(H5Screate_simple(1, &values, nullptr)), H5Sclose);
  return selection;
}

void appendBlock(hid_t dataset, std::uint64_t& size, std::size_t count, hid_t memory_type, const void* data,
                 const Hdf5Failure& failure) {
  if (count == 0) return;
  const hsize_t start[] = {size};
  const hsize_t counts[] = {count};
  const hsize_t end = size + count;
  // The extent must grow before the selection, which takes the dataset's file space as it is then.
  // With size 100 and count 20, the extent becomes 120 and the write starts at 100.
  failure.check(H5Dset_extent(dataset, &end));
  const Hdf5Selection block = selectBlock(dataset, start, counts, failure);
  failure.check(H5Dwrite(dataset, memory_type, block.memory_space.get(), block.file_space.get(), H5P_DEFAULT, data));
  // A throw above leaves size unchanged, so it never counts values whose write failed.
  size = end;
}
