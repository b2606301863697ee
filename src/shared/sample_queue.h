#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <span>
#include <vector>

// A first-in first-out ring of values carried from block to block until they are paired.
// Taking the oldest value only moves an index; the storage grows (doubling) only when a
// block does not fit, which a steady stream of matched blocks never causes.
template <typename T>
class SampleQueue {
 public:
  explicit SampleQueue(std::size_t initial_capacity)
      : items_(std::bit_ceil(std::max<std::size_t>(initial_capacity, 2))), mask_(items_.size() - 1) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& front() const { return items_[head_]; }
  void popFront() { popFront(1); }
  void popFront(std::size_t count) {
    head_ = (head_ + count) & mask_;
    size_ -= count;
  }
  // The oldest values that lie one after another in the storage (up to its end).
  std::span<const T> frontRun() const {
    return std::span<const T>(items_).subspan(head_, std::min(size_, items_.size() - head_));
  }

  void append(std::span<const T> values) {
    if (size_ + values.size() > items_.size()) grow(size_ + values.size());
    const std::size_t tail = (head_ + size_) & mask_;
    const std::size_t first = std::min(values.size(), items_.size() - tail);
    std::copy_n(values.begin(), first, items_.begin() + static_cast<std::ptrdiff_t>(tail));
    std::copy(values.begin() + static_cast<std::ptrdiff_t>(first), values.end(), items_.begin());
    size_ += values.size();
  }

 private:
  void grow(std::size_t needed) {
    std::vector<T> larger(std::bit_ceil(needed));
    for (std::size_t i = 0; i < size_; ++i) larger[i] = items_[(head_ + i) & mask_];
    items_.swap(larger);
    mask_ = items_.size() - 1;
    head_ = 0;
  }

  std::vector<T> items_;
  std::size_t mask_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};
