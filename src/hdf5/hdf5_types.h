#pragma once

#include <hdf5.h>

#include <cstdint>

#include "hdf5/hdf5_failure.h"
#include "hdf5/hdf5_id.h"

// The file's type of each kind of value (little-endian, whatever the machine) and the machine's
// own, which is the same on every machine the tools run on: no conversion on the way.
template <class T>
struct Hdf5Type;
template <>
struct Hdf5Type<double> {
  static hid_t file() { return H5T_IEEE_F64LE; }
  static hid_t memory() { return H5T_NATIVE_DOUBLE; }
};
template <>
struct Hdf5Type<std::uint8_t> {
  static hid_t file() { return H5T_STD_U8LE; }
  static hid_t memory() { return H5T_NATIVE_UINT8; }
};
template <>
struct Hdf5Type<std::uint32_t> {
  static hid_t file() { return H5T_STD_U32LE; }
  static hid_t memory() { return H5T_NATIVE_UINT32; }
};
template <>
struct Hdf5Type<std::uint64_t> {
  static hid_t file() { return H5T_STD_U64LE; }
  static hid_t memory() { return H5T_NATIVE_UINT64; }
};
template <>
struct Hdf5Type<std::int64_t> {
  static hid_t file() { return H5T_STD_I64LE; }
  static hid_t memory() { return H5T_NATIVE_INT64; }
};

// A UTF-8 string of any length, for the file and for memory (a const char* each).
inline Hdf5Id utf8TextType(const Hdf5Failure& failure) {
  Hdf5Id type(failure.check(H5Tcopy(H5T_C_S1)), H5Tclose);
  failure.check(H5Tset_size(type.get(), H5T_VARIABLE));
  failure.check(H5Tset_cset(type.get(), H5T_CSET_UTF8));
  return type;
}
