#pragma once

#include <cstdint>
#include <span>

#include "hdf5/hdf5_object.h"

// How many values a dataset is to take, which sets the size of its chunks (HDF5 allocates a
// chunk whole): samples, millions of values at disk speed; records, a value per packet or
// window, where a large chunk would be mostly empty.
enum class Hdf5Volume { samples, records };

// A 1-D dataset at the root that grows at its end: float64, uint8, uint32 or uint64 values, in
// the file little-endian. An append is one extent change and one write of the whole block.
template <class T>
class Hdf5Column : public Hdf5Object {
 public:
  void append(std::span<const T> values);
  void append(T value) { append(std::span<const T>(&value, 1)); }
  std::uint64_t size() const { return size_; }

 private:
  friend class Hdf5Writer;
  Hdf5Column(Hdf5Id dataset, const Hdf5Failure& failure) : Hdf5Object(std::move(dataset), failure) {}
  static Hdf5Id create(std::int64_t file, const std::string& name, Hdf5Volume volume, const Hdf5Failure& failure);

  std::uint64_t size_ = 0;
};

extern template class Hdf5Column<double>;
extern template class Hdf5Column<std::uint8_t>;
extern template class Hdf5Column<std::uint32_t>;
extern template class Hdf5Column<std::uint64_t>;
