#pragma once

#include <cstdint>
#include <utility>

// An HDF5 identifier (hid_t) closed when it goes, by the call of its kind (H5Dclose, H5Sclose,
// ...). The types are HDF5's own, spelt without its header so that layers above never see it.
class Hdf5Id {
 public:
  using Close = int (*)(std::int64_t);

  Hdf5Id() = default;
  Hdf5Id(std::int64_t id, Close closer) : id_(id), close_(closer) {}
  ~Hdf5Id() { static_cast<void>(close()); }
  Hdf5Id(Hdf5Id&& other) noexcept : id_(std::exchange(other.id_, -1)), close_(other.close_) {}
  Hdf5Id& operator=(Hdf5Id&& other) noexcept {
    if (this != &other) {
      static_cast<void>(close());
      id_ = std::exchange(other.id_, -1);
      close_ = other.close_;
    }
    return *this;
  }

  std::int64_t get() const { return id_; }
  bool isOpen() const { return id_ >= 0; }
  // Closes it now; false when HDF5 reports that closing failed (or it was not open).
  bool close() { return id_ >= 0 && close_(std::exchange(id_, -1)) >= 0; }

 private:
  std::int64_t id_ = -1;
  Close close_ = nullptr;
};
