#pragma once

#include <cstddef>
#include <vector>

// First-in first-out queue that grows at the back and is consumed at the front by index.
// compact() drops the consumed prefix only when it is at least as long as what is left,
// so moving the rest costs no more than the consuming did and a block stays linear.
template <typename T>
class FifoQueue {
 public:
  void push(const T& item) { items_.push_back(item); }
  bool empty() const { return head_ == items_.size(); }
  std::size_t size() const { return items_.size() - head_; }
  T front() const { return items_[head_]; }
  void pop() { ++head_; }

  void compact() {
    if (head_ == 0) return;
    if (empty()) {
      items_.clear();
    } else if (head_ >= size()) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
    } else {
      return;
    }
    head_ = 0;
  }

 private:
  std::vector<T> items_;  // keeps its capacity, so steady state allocates nothing
  std::size_t head_ = 0;
};
