#include "hdf5/hdf5_writer.h"

#include <hdf5.h>

#include <optional>
#include <stdexcept>

#include "shared/file_error.h"

namespace {

// HDF5 takes each chunk's buffer from its own free lists and gives it back there; with their
// default bound of 1 MiB a list, a 1 MiB chunk of samples went back to the system after every
// chunk, and the next one came as fresh pages, a page fault each: most of the time an append
// took. A few chunks' worth stays for the next ones.
constexpr int kBlockListBytes = 8 << 20;
constexpr int kBlockListsBytes = 32 << 20;

Hdf5Id createFile(platform::OutputFile& file, const std::string& path, OutputFileDriver& driver,
                  const Hdf5Failure& failure) {
  quietHdf5Errors();
  failure.check(H5set_free_list_limits(-1, -1, -1, -1, kBlockListsBytes, kBlockListBytes));
  if (!file.truncate()) throw fileError("Cannot write HDF5 file: ", path, file.reason());
  const Hdf5Id access(failure.check(driver.accessList()), H5Pclose);
  return Hdf5Id(failure.check(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access.get())), H5Fclose);
}

}  // namespace

Hdf5Writer::Hdf5Writer(platform::OutputFile& file, std::string path)
    : driver_(file),
      failure_(path, driver_.failure()),
      root_(createFile(file, path, driver_, failure_), failure_) {}

template <class Object>
Object& Hdf5Writer::keep(Object* object) {
  std::unique_ptr<Object> owned(object);
  datasets_.push_back(std::move(owned));
  return *object;
}

template <class T>
Hdf5Column<T>& Hdf5Writer::column(const std::string& name, Hdf5Volume volume) {
  return keep(new Hdf5Column<T>(Hdf5Column<T>::create(root_.id_.get(), name, volume, failure_), failure_));
}

Hdf5TextColumn& Hdf5Writer::textColumn(const std::string& name) {
  return keep(new Hdf5TextColumn(root_.id_.get(), name, failure_));
}

Hdf5Rows& Hdf5Writer::rows(const std::string& name, std::size_t expected_width) {
  return keep(new Hdf5Rows(root_.id_.get(), name, expected_width, failure_));
}

void Hdf5Writer::flush() { failure_.check(H5Fflush(root_.id_.get(), H5F_SCOPE_LOCAL)); }

// Each dataset's cached chunks are written as it closes, and the file's metadata as it does;
// a failure is told once all are closed, in the words of the first.
void Hdf5Writer::close() {
  std::optional<std::runtime_error> first;
  const auto closeOne = [&](Hdf5Id& id) {
    if (!id.close() && !first) first = failure_.error();
  };
  for (const std::unique_ptr<Hdf5Object>& dataset : datasets_) closeOne(dataset->id_);
  closeOne(root_.id_);
  if (!first && !driver_.failure().empty()) first = failure_.error();
  if (first) throw *first;
}

template Hdf5Column<double>& Hdf5Writer::column(const std::string&, Hdf5Volume);
template Hdf5Column<std::uint8_t>& Hdf5Writer::column(const std::string&, Hdf5Volume);
template Hdf5Column<std::uint32_t>& Hdf5Writer::column(const std::string&, Hdf5Volume);
template Hdf5Column<std::uint64_t>& Hdf5Writer::column(const std::string&, Hdf5Volume);
