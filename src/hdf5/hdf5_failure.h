#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// The error line of an HDF5 file that could not be written: "Cannot write HDF5 file: <path>
// (<reason>)". The reason is the system's words for the first read or write of the file that
// failed; when none did, what HDF5 itself says went wrong (its innermost error).
class Hdf5Failure {
 public:
  // io_reason: where the file's driver keeps the system's words (OutputFileDriver::failure(),
  // which HDF5's calls do not report); it outlives this.
  Hdf5Failure(std::string path, const std::string& io_reason) : path_(std::move(path)), io_reason_(io_reason) {}

  // The result of an HDF5 call (an identifier or a status), unless it reports a failure or a
  // read or write of the file failed on the way.
  std::int64_t check(std::int64_t result) const {
    if (result < 0 || !io_reason_.empty()) raise();
    return result;
  }
  [[noreturn]] void raise() const { throw error(); }
  // The line for the failure just reported, taken now: the next HDF5 call forgets HDF5's words.
  std::runtime_error error() const;

 private:
  std::string path_;
  const std::string& io_reason_;
};

// Stops HDF5 from printing its error stack, for the whole process: its failures reach the user
// as the one line above.
void quietHdf5Errors();
