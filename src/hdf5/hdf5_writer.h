#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "hdf5/hdf5_column.h"
#include "hdf5/hdf5_failure.h"
#include "hdf5/hdf5_object.h"
#include "hdf5/hdf5_rows.h"
#include "hdf5/hdf5_text_column.h"
#include "hdf5/output_file_driver.h"
#include "platform/output_file.h"

// An HDF5 file written into an OutputFile that the caller opened and holds: datasets at the
// root, created here and appended to as the data comes, attributes on the root and on each
// dataset. Every read and write of the file goes through the OutputFile (OutputFileDriver);
// syncing, committing and removing it stay the caller's.
//
// Every failure is an exception with one line, "Cannot write HDF5 file: <path> (<reason>)"
// (Hdf5Failure); the file is then of no use, and the caller discards it. HDF5 is built without
// its thread-safety lock: one thread at a time uses this library.
class Hdf5Writer {
 public:
  // The file is emptied first: HDF5 leaves gaps it never writes, which would otherwise show
  // an earlier text. `path` names the file in error lines.
  Hdf5Writer(platform::OutputFile& file, std::string path);
  // Closes what close() did not, as it stands, without a word.
  ~Hdf5Writer() = default;
  Hdf5Writer(const Hdf5Writer&) = delete;
  Hdf5Writer& operator=(const Hdf5Writer&) = delete;

  // The file's root group, for the file's own attributes.
  Hdf5Object& root() { return root_; }

  // Datasets, each under a name of its own; they live as long as the writer.
  template <class T>
  Hdf5Column<T>& column(const std::string& name, Hdf5Volume volume);
  Hdf5TextColumn& textColumn(const std::string& name);
  Hdf5Rows& rows(const std::string& name, std::size_t expected_width);

  // Writes out all that HDF5 holds in memory, so that the file opens as it stands (the caller
  // may then sync it).
  void flush();
  // Closes every dataset and the file, so that all its bytes are in the OutputFile.
  void close();

 private:
  template <class Object>
  Object& keep(Object* object);

  OutputFileDriver driver_;
  Hdf5Failure failure_;
  Hdf5Object root_;
  std::vector<std::unique_ptr<Hdf5Object>> datasets_;
};
