#include "hdf5/hdf5_text_column.h"

#include "hdf5/extendible_dataset.h"
#include "hdf5/hdf5_types.h"

namespace {

// A string's place in the file is a 16-byte reference to its text in the file's heap.
constexpr hsize_t kChunkValues = 256;

Hdf5Id createTextDataset(hid_t file, const std::string& name, hid_t type, const Hdf5Failure& failure) {
  const hsize_t chunk[] = {kChunkValues};
  return createExtendibleDataset(file, name, type, {.chunk = chunk, .cache_bytes = 2 * 16 * kChunkValues + 1}, failure);
}

}  // namespace

Hdf5TextColumn::Hdf5TextColumn(std::int64_t file, const std::string& name, const Hdf5Failure& failure)
    : Hdf5Object(Hdf5Id(), failure), type_(utf8TextType(failure)) {
  id_ = createTextDataset(file, name, type_.get(), failure);
}

void Hdf5TextColumn::append(std::span<const std::string> values) {
  pointers_.clear();
  for (const std::string& value : values) pointers_.push_back(value.c_str());
  appendBlock(id_.get(), size_, values.size(), type_.get(), pointers_.data(), failure_);
}
