/*
 * Writes through a raw descriptor, with size_ holding where the next byte goes and reserved_ the
 * room counted from the file's start. A write that would pass that room first asks for more, then
 * loops until the system has taken every byte. Both counts start at the old length for append and
 * exclusive, and at zero otherwise. The first failed write, truncate or sync sets failed_, which
 * stops later ones, and close trims what lies past size_ before it drops the descriptor.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace platform {

namespace {

constexpr std::uint64_t kReserveStep = 4 * 1024 * 1024;

int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }

// O_EXCL first, so that the caller learns whether the file is new.
int openOrCreate(const std::string& path, int flags, bool& created) {
  int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
  created = fd >= 0;
  // Without O_CREAT, so a file deleted between the two opens makes this fail instead of being
  // created unreported.
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), flags, 0666);
  return fd;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, Mode mode) {
  const int fd = openOrCreate(path, O_WRONLY | O_CLOEXEC | (mode == Mode::append ? O_APPEND : 0), created_);
  if (fd < 0) return;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (ok && mode == Mode::exclusive && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    in_use_ = errno == EWOULDBLOCK;
    ok = false;
  }
  if (ok && mode == Mode::replace && info.st_size > 0) ok = ::ftruncate(fd, 0) == 0;
  if (ok && mode == Mode::exclusive) ok = ::lseek(fd, 0, SEEK_END) >= 0;
  if (!ok) {
    ::close(fd);
    return;
  }
  handle_ = fd;
  if (mode == Mode::overwrite) {
    reserving_ = false;
    if (S_ISREG(info.st_mode)) cut_from_ = static_cast<std::uint64_t>(info.st_size);
  } else if (mode != Mode::replace) {
    // The old contents count as already written: close may truncate to size_, which would cut them
    // off if counting began at zero.
    size_ = reserved_ = static_cast<std::uint64_t>(info.st_size);
  }
}

OutputFile::~OutputFile() {
  if (isOpen()) close();
}

// Keeping the size means a file cut short shows only what was written. A reservation the file
// system refuses is no error: the writes then allocate as usual, and it is not tried again.
void OutputFile::reserve(std::uint64_t size) {
#if defined(__linux__)
  if (!reserving_ || !isOpen() || size_ + size <= reserved_) return;
  // Only the missing part is added: with size_ 100, reserved_ 150 and a request for 80, 30 bytes
  // from offset 150.
  const std::uint64_t length = size_ + size - reserved_;
  reserving_ = ::fallocate(fdOf(handle_), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_),
                           static_cast<off_t>(length)) == 0;
  if (reserving_) reserved_ += length;
#else
  (void)size;
#endif
}

bool OutputFile::write(const char* data, std::size_t size) {
  if (failed_ || !isOpen()) return false;
  // A first write of 100 bytes reserves 4194304, and later writes then make no reservation call
  // until they would pass that.
  if (size_ + size > reserved_) reserve(std::max<std::uint64_t>(kReserveStep, size));
  while (size > 0) {
    const ssize_t written = ::write(fdOf(handle_), data, size);
    if (written < 0 && errno == EINTR) continue;
    // A result of zero counts as failure too, since retrying it could loop forever.
    if (written <= 0) {
      failed_ = true;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    size_ += static_cast<std::uint64_t>(written);
  }
  return true;
}

bool OutputFile::truncate() {
  if (failed_ || !isOpen()) return false;
  // Truncating leaves the file offset where it was; without the seek the next write would leave a
  // gap of zeros before it.
  if (::ftruncate(fdOf(handle_), 0) != 0 || ::lseek(fdOf(handle_), 0, SEEK_SET) != 0) {
    failed_ = true;
    return false;
  }
  size_ = reserved_ = cut_from_ = 0;
  return true;
}

bool OutputFile::sync() {
  if (failed_ || !isOpen()) return false;
  if (::fdatasync(fdOf(handle_)) != 0) failed_ = true;
  return !failed_;
}

bool OutputFile::close() {
  if (!isOpen()) return false;
  bool ok = !failed_;
  // Truncating to the size it already has frees the blocks reserved beyond it; an overwritten
  // file loses the old text past the new.
  const bool cut = reserved_ > size_ || (cut_from_ > size_ && !failed_);
  // Old text of 900 bytes overwritten by 600 is cut to 600. After a failed write the old text
  // stays, but reserved room is still given back.
  if (cut && ::ftruncate(fdOf(handle_), static_cast<off_t>(size_)) != 0) ok = false;
  if (::close(fdOf(handle_)) != 0) ok = false;
  handle_ = -1;
  return ok;
}

bool canWriteFile(const std::string& path) {
  if (path.empty()) return false;
  // O_NONBLOCK keeps a FIFO without a reader from blocking the open, and O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno != ENOENT) return false;
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  struct stat info {};
  // Creating an entry in a folder takes both write and search permission.
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace platform
