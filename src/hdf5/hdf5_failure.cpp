#include "hdf5/hdf5_failure.h"

#include <hdf5.h>

#include "shared/file_error.h"

namespace {

// Called by HDF5, so nothing may leave it by an exception.
herr_t keepInnermost(unsigned n, const H5E_error2_t* error, void* text) noexcept {
  try {
    if (n == 0 && error->desc != nullptr) *static_cast<std::string*>(text) = error->desc;
  } catch (...) {
    return -1;
  }
  return 0;
}

// The walk starts from the most specific error, the one nearest the cause.
std::string hdf5Reason() {
  std::string text;
  H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, keepInnermost, &text);
  H5Eclear2(H5E_DEFAULT);
  return text.empty() ? std::string("HDF5 reported a failure") : text;
}

}  // namespace

std::runtime_error Hdf5Failure::error() const {
  return fileError("Cannot write HDF5 file: ", path_, io_reason_.empty() ? hdf5Reason() : io_reason_);
}

void quietHdf5Errors() {
  static const bool quiet = H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr) >= 0;
  static_cast<void>(quiet);
}
