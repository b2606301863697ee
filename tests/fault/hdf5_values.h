#pragma once

// What an HDF5 file at its root holds, read with HDF5's own calls (no Python: a file of millions
// of values compares in milliseconds) into text that compares whole: each dataset's and each
// root attribute's values, by name, with their type's class and size. Two files written from
// the same data compare equal, whatever their bytes.
#include <hdf5.h>

#include <map>
#include <string>
#include <vector>

#include "unit/hdf5/hdf5_reading.h"

struct Hdf5Values {
  std::map<std::string, std::string> datasets;
  std::map<std::string, std::string> attributes;
};

namespace hdf5_values_detail {

// Strings one after another, NUL-separated; numbers as their bytes in the machine's order.
inline std::string valuesOf(hid_t type, hid_t space, const auto& read_strings, const auto& read_raw) {
  std::string text = std::to_string(H5Tget_class(type)) + ":" + std::to_string(H5Tget_size(type)) + ":";
  if (H5Tget_class(type) == H5T_STRING) {
    for (const std::string& value : read_strings()) text += value + '\0';
    return text;
  }
  const ReadId native(H5Tget_native_type(type, H5T_DIR_DEFAULT), H5Tclose);
  std::string bytes(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space)) * H5Tget_size(native.get()), '\0');
  if (!bytes.empty()) read_raw(native.get(), bytes.data());
  return text + bytes;
}

inline herr_t addDataset(hid_t group, const char* name, const H5L_info_t*, void* data) {
  auto& contents = *static_cast<Hdf5Values*>(data);
  const ReadId dataset(H5Dopen2(group, name, H5P_DEFAULT), H5Dclose);
  const ReadId type(H5Dget_type(dataset.get()), H5Tclose);
  const ReadId space(H5Dget_space(dataset.get()), H5Sclose);
  contents.datasets[name] = valuesOf(
      type.get(), space.get(), [&] { return readAllStrings(dataset); },
      [&](hid_t native, char* into) { H5Dread(dataset.get(), native, H5S_ALL, H5S_ALL, H5P_DEFAULT, into); });
  return 0;
}

inline herr_t addAttribute(hid_t object, const char* name, const H5A_info_t*, void* data) {
  auto& contents = *static_cast<Hdf5Values*>(data);
  const ReadId attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
  const ReadId type(H5Aget_type(attribute.get()), H5Tclose);
  const ReadId space(H5Aget_space(attribute.get()), H5Sclose);
  contents.attributes[name] = valuesOf(
      type.get(), space.get(),
      [&] {
        return readStrings(space.get(), [&](hid_t text, char** into) { return H5Aread(attribute.get(), text, into); });
      },
      [&](hid_t native, char* into) { H5Aread(attribute.get(), native, into); });
  return 0;
}

}  // namespace hdf5_values_detail

inline Hdf5Values hdf5Values(const std::string& path) {
  Hdf5Values contents;
  const ReadId file = openForReading(path);
  H5Literate(file.get(), H5_INDEX_NAME, H5_ITER_INC, nullptr, hdf5_values_detail::addDataset, &contents);
  H5Aiterate2(file.get(), H5_INDEX_NAME, H5_ITER_INC, nullptr, hdf5_values_detail::addAttribute, &contents);
  return contents;
}

// A string attribute's text as hdf5Values keeps it.
inline std::string textAttributeValue(const std::string& value) {
  return std::to_string(H5T_STRING) + ":" + std::to_string(sizeof(char*)) + ":" + value + '\0';
}
