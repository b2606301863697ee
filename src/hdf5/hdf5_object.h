#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "hdf5/hdf5_id.h"

class Hdf5Failure;

// An object of an HDF5 file that takes attributes: the file's root group or a dataset. Strings
// are UTF-8 of variable length, numbers little-endian, each attribute scalar but for the string
// array. An attribute that exists is an error, as is any failure of the file: an exception
// with the file's error line (Hdf5Failure).
class Hdf5Object {
 public:
  Hdf5Object(const Hdf5Object&) = delete;
  Hdf5Object& operator=(const Hdf5Object&) = delete;
  virtual ~Hdf5Object() = default;

  void setAttribute(const std::string& name, std::string_view value);
  void setAttribute(const std::string& name, double value);
  void setAttribute(const std::string& name, std::uint64_t value);
  void setAttribute(const std::string& name, std::int64_t value);
  void setAttribute(const std::string& name, std::span<const std::string> values);

 protected:
  Hdf5Object(Hdf5Id id, const Hdf5Failure& failure) : id_(std::move(id)), failure_(failure) {}

  friend class Hdf5Writer;  // closes its objects before the file
  Hdf5Id id_;
  const Hdf5Failure& failure_;
};
