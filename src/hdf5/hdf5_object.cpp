/*
 * Attaches attributes to an open HDF5 object by choosing a file type, a memory type and a
 * dataspace for each value, then passing them to one helper that creates, writes and closes the
 * attribute. Numbers take both types from their C++ type, while strings use a single text type for
 * both and are handed over as an array of character pointers.
 */
#include "hdf5/hdf5_object.h"

#include <vector>

#include "hdf5/hdf5_types.h"

namespace {

// A string is written from a const char* of the same type it is stored as.
void writeAttribute(hid_t object, const std::string& name, hid_t file_type, hid_t memory_type, hid_t space,
                    const void* data, const Hdf5Failure& failure) {
  Hdf5Id attribute(failure.check(H5Acreate2(object, name.c_str(), file_type, space, H5P_DEFAULT, H5P_DEFAULT)),
                   H5Aclose);
  failure.check(H5Awrite(attribute.get(), memory_type, data));
  // Closed by hand because the destructor discards the result, and a failed close must raise an
  // error too.
  if (!attribute.close()) failure.raise();
}

template <class T>
void writeNumber(hid_t object, const std::string& name, T value, const Hdf5Failure& failure) {
  const Hdf5Id space(failure.check(H5Screate(H5S_SCALAR)), H5Sclose);
  writeAttribute(object, name, Hdf5Type<T>::file(), Hdf5Type<T>::memory(), space.get(), &value, failure);
}

}  // namespace

void Hdf5Object::setAttribute(const std::string& name, std::string_view value) {
  const Hdf5Id type = utf8TextType(failure_);
  const Hdf5Id space(failure_.check(H5Screate(H5S_SCALAR)), H5Sclose);
  // A string_view need not end in a null character, which HDF5 needs to find the end of the text,
  // hence the copy.
  const std::string text(value);
  const char* data = text.c_str();
  writeAttribute(id_.get(), name, type.get(), type.get(), space.get(), &data, failure_);
}

void Hdf5Object::setAttribute(const std::string& name, double value) { writeNumber(id_.get(), name, value, failure_); }

void Hdf5Object::setAttribute(const std::string& name, std::uint64_t value) {
  writeNumber(id_.get(), name, value, failure_);
}

void Hdf5Object::setAttribute(const std::string& name, std::int64_t value) { writeNumber(id_.get(), name, value, failure_); }

void Hdf5Object::setAttribute(const std::string& name, std::span<const std::string> values) {
  const Hdf5Id type = utf8TextType(failure_);
  const hsize_t count = values.size();
  const Hdf5Id space(failure_.check(H5Screate_simple(1, &count, nullptr)), H5Sclose);
  std::vector<const char*> data;
  data.reserve(values.size());
  // These pointers borrow from values, which must stay unchanged until the write returns.
  for (const std::string& value : values) data.push_back(value.c_str());
  // HDF5 takes no null buffer, not even for no values (a run's record that names no command).
  const char* none = nullptr;
  writeAttribute(id_.get(), name, type.get(), type.get(), space.get(), data.empty() ? &none : data.data(), failure_);
}
