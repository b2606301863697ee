#include "hdf5/hdf5_column.h"

#include "hdf5/extendible_dataset.h"
#include "hdf5/hdf5_types.h"

namespace {

// Blocks appended in 1 MiB chunks reach the disk about as fast as plain writes of them; 64 KiB
// chunks take twice as long.
constexpr std::size_t kSampleChunkBytes = 1 << 20;
// A value per packet: a run of a few packets leaves a few kilobytes per column.
constexpr std::size_t kRecordChunkBytes = 4 << 10;

}  // namespace

template <class T>
Hdf5Id Hdf5Column<T>::create(std::int64_t file, const std::string& name, Hdf5Volume volume, const Hdf5Failure& failure) {
  const std::size_t chunk_bytes = volume == Hdf5Volume::samples ? kSampleChunkBytes : kRecordChunkBytes;
  const hsize_t chunk[] = {chunk_bytes / sizeof(T)};
  // Room for the chunk being filled and the next, which a block may begin.
  return createExtendibleDataset(file, name, Hdf5Type<T>::file(), {.chunk = chunk, .cache_bytes = 2 * chunk_bytes + 1},
                                 failure);
}

template <class T>
void Hdf5Column<T>::append(std::span<const T> values) {
  appendBlock(id_.get(), size_, values.size(), Hdf5Type<T>::memory(), values.data(), failure_);
}

template class Hdf5Column<double>;
template class Hdf5Column<std::uint8_t>;
template class Hdf5Column<std::uint32_t>;
template class Hdf5Column<std::uint64_t>;
