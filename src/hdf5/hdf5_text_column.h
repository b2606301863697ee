#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hdf5/hdf5_object.h"

// A 1-D dataset at the root of UTF-8 strings of any length, growing at its end, a value per
// packet or window (a close reason). An append is one extent change and one write.
class Hdf5TextColumn : public Hdf5Object {
 public:
  void append(std::span<const std::string> values);
  void append(const std::string& value) { append(std::span<const std::string>(&value, 1)); }
  std::uint64_t size() const { return size_; }

 private:
  friend class Hdf5Writer;
  Hdf5TextColumn(std::int64_t file, const std::string& name, const Hdf5Failure& failure);

  Hdf5Id type_;
  std::vector<const char*> pointers_;  // the strings of one append, as HDF5 takes them
  std::uint64_t size_ = 0;
};
