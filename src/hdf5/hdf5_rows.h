#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "hdf5/hdf5_object.h"

// A 2-D float64 dataset at the root, [row, value], that grows in both dimensions: a row per
// gate window, each as long as the window. A row longer than every earlier one widens the
// dataset, and a row reads NaN past its own length. An append is one extent change and one
// write of the row.
class Hdf5Rows : public Hdf5Object {
 public:
  void append(std::span<const double> row);
  std::uint64_t rows() const { return rows_; }
  std::uint64_t width() const { return width_; }

 private:
  friend class Hdf5Writer;
  Hdf5Rows(std::int64_t file, const std::string& name, std::size_t expected_width, const Hdf5Failure& failure);

  std::uint64_t rows_ = 0;
  std::uint64_t width_ = 0;
};
