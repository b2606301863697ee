#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

// One task at a time run on a thread of its own while the caller does another step, for two
// writes of the same data to two files that neither should wait for (the final pass's CSV text
// and HDF5 appends of one piece). The thread lives as long as the object; handing a task over
// allocates nothing when its callable is small (a lambda of a pointer or two).
class SideTask {
 public:
  SideTask();
  // Waits for a task still running, then ends the thread; never throws.
  ~SideTask();
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;

  // Starts the task; the one before must have been waited for.
  void start(std::function<void()> task);
  // Waits until the task has ended, then throws what it threw, if anything.
  void wait();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> task_;
  bool pending_ = false;  // handed over and not yet ended
  bool stopping_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};
