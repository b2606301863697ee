#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

// The threads of this process, or -1 where the system does not tell.
inline int threadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  return -1;
}

// The count once joined threads are gone from it: a join returns when the thread has cleared its
// id, which is before the kernel stops counting it, so right after a join the count may still be
// one high for a moment. A thread left running keeps it high, and this returns that after 2 s.
inline int threadCountOnceSettled(int expected) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int count = threadCount();
  while (count > expected && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = threadCount();
  }
  return count;
}
