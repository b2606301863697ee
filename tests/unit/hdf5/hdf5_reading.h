#pragma once

// An HDF5 file read back with HDF5's own default driver, as any other program reads it.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// One identifier, closed when it goes.
class ReadId {
 public:
  ReadId(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {
    if (id < 0) throw std::runtime_error("HDF5 call failed while reading back");
  }
  ~ReadId() {
    if (id_ >= 0) close_(id_);
  }
  ReadId(ReadId&& other) noexcept : id_(std::exchange(other.id_, -1)), close_(other.close_) {}
  ReadId(const ReadId&) = delete;
  ReadId& operator=(const ReadId&) = delete;
  hid_t get() const { return id_; }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

inline ReadId openForReading(const std::string& path) { return {H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose}; }

inline ReadId openDataset(const ReadId& file, const std::string& name) {
  return {H5Dopen2(file.get(), name.c_str(), H5P_DEFAULT), H5Dclose};
}

// The extent and the largest extent of a dataset, one value per dimension.
struct Shape {
  std::vector<hsize_t> dims;
  std::vector<hsize_t> max_dims;
};

inline Shape shapeOf(const ReadId& dataset) {
  const ReadId space(H5Dget_space(dataset.get()), H5Sclose);
  const int rank = H5Sget_simple_extent_ndims(space.get());
  Shape shape{std::vector<hsize_t>(static_cast<std::size_t>(rank)), std::vector<hsize_t>(static_cast<std::size_t>(rank))};
  H5Sget_simple_extent_dims(space.get(), shape.dims.data(), shape.max_dims.data());
  return shape;
}

// Whether the dataset's type in the file is exactly this one (class, size, order, sign).
inline bool storedAs(const ReadId& dataset, hid_t type) {
  const ReadId stored(H5Dget_type(dataset.get()), H5Tclose);
  return H5Tequal(stored.get(), type) > 0;
}

// Every value of a dataset, read as `memory_type`.
template <class T>
std::vector<T> readAll(const ReadId& dataset, hid_t memory_type) {
  const ReadId space(H5Dget_space(dataset.get()), H5Sclose);
  std::vector<T> values(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space.get())));
  if (!values.empty() && H5Dread(dataset.get(), memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0)
    throw std::runtime_error("H5Dread failed");
  return values;
}

// A variable-length UTF-8 string type, as the strings are read.
inline ReadId textType() {
  ReadId type(H5Tcopy(H5T_C_S1), H5Tclose);
  H5Tset_size(type.get(), H5T_VARIABLE);
  H5Tset_cset(type.get(), H5T_CSET_UTF8);
  return type;
}

// Strings of a dataset or an attribute, read by `read` into HDF5's own allocations.
template <class Read>
std::vector<std::string> readStrings(hid_t space, Read read) {
  const ReadId type = textType();
  std::vector<char*> pointers(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space)));
  if (pointers.empty()) return {};
  if (read(type.get(), pointers.data()) < 0) throw std::runtime_error("reading strings failed");
  std::vector<std::string> strings(pointers.begin(), pointers.end());
  for (char* pointer : pointers) H5free_memory(pointer);
  return strings;
}

inline std::vector<std::string> readAllStrings(const ReadId& dataset) {
  const ReadId space(H5Dget_space(dataset.get()), H5Sclose);
  return readStrings(space.get(), [&](hid_t type, char** into) {
    return H5Dread(dataset.get(), type, H5S_ALL, H5S_ALL, H5P_DEFAULT, into);
  });
}

// Whether the stored type is a UTF-8 string of variable length.
inline bool storedAsUtf8Text(hid_t stored) {
  return H5Tget_class(stored) == H5T_STRING && H5Tis_variable_str(stored) > 0 && H5Tget_cset(stored) == H5T_CSET_UTF8;
}

// A scalar attribute, checked to be stored as the writer stores it.
inline std::string stringAttribute(hid_t object, const char* name) {
  const ReadId attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
  const ReadId stored(H5Aget_type(attribute.get()), H5Tclose);
  EXPECT_TRUE(storedAsUtf8Text(stored.get())) << name;
  const ReadId space(H5Aget_space(attribute.get()), H5Sclose);
  EXPECT_EQ(H5Sget_simple_extent_type(space.get()), H5S_SCALAR) << name;
  const auto strings =
      readStrings(space.get(), [&](hid_t type, char** into) { return H5Aread(attribute.get(), type, into); });
  return strings.at(0);
}

template <class T>
T numberAttribute(hid_t object, const char* name, hid_t file_type, hid_t memory_type) {
  const ReadId attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
  const ReadId stored(H5Aget_type(attribute.get()), H5Tclose);
  EXPECT_GT(H5Tequal(stored.get(), file_type), 0) << name;
  T value{};
  H5Aread(attribute.get(), memory_type, &value);
  return value;
}

inline std::vector<std::string> stringArrayAttribute(hid_t object, const char* name) {
  const ReadId attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
  const ReadId space(H5Aget_space(attribute.get()), H5Sclose);
  return readStrings(space.get(), [&](hid_t type, char** into) { return H5Aread(attribute.get(), type, into); });
}
