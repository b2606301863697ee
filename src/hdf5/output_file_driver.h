#pragma once

#include <cstdint>
#include <string>

#include "platform/output_file.h"

// An HDF5 file driver whose reads and writes go to an OutputFile that the caller opened and
// holds, so that opening, holding, syncing, discarding and the system's words for a failure
// stay the file layer's, the same as for every other output. One driver serves one HDF5 file.
//
// HDF5 calls the driver from C: nothing leaves a callback by an exception. A read or write that
// fails keeps the system's words (failure()) and is reported to HDF5 as done (a failed read as
// zeros), since the OutputFile takes nothing more after a failure anyway: whoever made the HDF5
// call looks at failure() next (Hdf5Failure). HDF5 1.10's own ways out of a failed write leak
// the chunk it was writing, and out of a failed close keep a broken file identifier that its
// exit handler then crashes on.
class OutputFileDriver {
 public:
  explicit OutputFileDriver(platform::OutputFile& file) : file_(&file) {}
  // A file HDF5 still has open (a close that failed leaves it to HDF5's exit) is cut loose
  // from the OutputFile, which it never reaches again.
  ~OutputFileDriver();
  OutputFileDriver(const OutputFileDriver&) = delete;
  OutputFileDriver& operator=(const OutputFileDriver&) = delete;

  // A new file access property list (hid_t; the caller closes it) that opens the file through
  // this driver.
  std::int64_t accessList();
  // The system's words for the first read or write that failed; empty while none did.
  const std::string& failure() const { return failure_; }

  struct Callbacks;

 private:
  platform::OutputFile* file_;
  std::string failure_;
  void* opened_ = nullptr;  // HDF5's open file of this driver
};
