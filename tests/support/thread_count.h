#pragma once

#include <fstream>
#include <string>

// The threads of this process, or -1 where the system does not tell.
inline int threadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  return -1;
}
