#include "platform/output_file.h"

#include "platform/file_identity.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

constexpr std::uint64_t kReserveStep = 4 * 1024 * 1024;

int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }

std::string errorText(int code) { return std::generic_category().message(code); }

std::string folderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

// A link is followed when the user who runs us owns it, or when whoever owns the folder owns
// it too: only then can its target be no one else's choice.
bool isForeignLink(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) || link.st_uid == ::geteuid()) return false;
  struct stat folder {};
  return ::stat(folderOf(path).c_str(), &folder) != 0 || folder.st_uid != link.st_uid;
}

// O_EXCL first, so that the caller learns whether the file is new. O_NONBLOCK, so that a FIFO
// that slipped past the caller's look at the path opens at once instead of waiting for a reader.
int openOrCreate(const std::string& path, int flags, bool& created) {
  flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
  created = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), flags, 0666);
  return fd;
}

// Writes the whole block with `call` (write, or pwrite at the block's offset plus `at`) through
// interruptions; returns how much went in, short of size only on a failure, with errno set.
template <class Call>
std::size_t writeAll(const char* data, std::size_t size, Call call) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = call(data + done, size - done, done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  return done;
}

// What stands at the path before anything is opened: nothing, a regular file, or something else.
bool existsAsOther(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

}  // namespace

OutputFile::OutputFile(const std::string& path, Mode mode) : path_(path) {
  if (isForeignLink(path)) {
    refusal_ = Refusal::foreign_link;
    return;
  }
  if (existsAsOther(path)) {
    refusal_ = Refusal::not_regular;
    return;
  }
  const int fd = openOrCreate(path, mode == Mode::append ? O_WRONLY | O_APPEND : O_RDWR, created_);
  if (fd < 0) {
    refusal_ = errno == EISDIR || errno == ENXIO ? Refusal::not_regular : Refusal::failed;
    reason_ = errorText(errno);
    return;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (ok && !S_ISREG(info.st_mode)) {
    refusal_ = Refusal::not_regular;
    ::close(fd);
    return;
  }
  if (ok) ok = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
  if (ok && mode == Mode::exclusive && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) refusal_ = Refusal::in_use;
    ok = false;
  }
  if (ok && mode == Mode::replace && info.st_size > 0) {
    ok = ::ftruncate(fd, 0) == 0;
    emptied_ = ok;
  }
  if (ok && mode == Mode::exclusive) ok = ::lseek(fd, 0, SEEK_END) >= 0;
  if (!ok) {
    if (refusal_ == Refusal::none) {
      refusal_ = Refusal::failed;
      reason_ = errorText(errno);
    }
    ::close(fd);
    return;
  }
  handle_ = fd;
  opened_size_ = static_cast<std::uint64_t>(info.st_size);
  // The new name must outlive a power cut as surely as the text written under it.
  if (created_) syncFolderOf(path);
  if (mode == Mode::overwrite) {
    reserving_ = false;
    cut_from_ = static_cast<std::uint64_t>(info.st_size);
  } else if (mode != Mode::replace) {
    size_ = reserved_ = static_cast<std::uint64_t>(info.st_size);
  }
}


void OutputFile::fail() {
  if (!failed_) reason_ = errorText(errno);
  failed_ = true;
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
  if (size_ + size > reserved_) reserve(std::max<std::uint64_t>(kReserveStep, size));
  const std::size_t done =
      writeAll(data, size, [this](const char* from, std::size_t count, std::size_t) { return ::write(fdOf(handle_), from, count); });
  if (done > 0) {
    written_ = true;
    if (cut_from_ > size_) emptied_ = true;
    size_ += done;
  }
  if (done < size) fail();
  return !failed_;
}

bool OutputFile::writeAt(std::uint64_t offset, const char* data, std::size_t size) {
  if (failed_ || !isOpen()) return false;
  const std::uint64_t end = offset + size;
  if (end > reserved_) reserve(std::max<std::uint64_t>(kReserveStep, end - std::min(size_, end)));
  const std::size_t done = writeAll(data, size, [this, offset](const char* from, std::size_t count, std::size_t at) {
    return ::pwrite(fdOf(handle_), from, count, static_cast<off_t>(offset + at));
  });
  if (done > 0) {
    written_ = true;
    if (offset < std::max(cut_from_, opened_size_)) emptied_ = true;
    size_ = std::max(size_, offset + done);
  }
  if (done < size) fail();
  return !failed_;
}

// A file cut short under us by another program reads as zeros where it now ends.
bool OutputFile::readFrom(std::uint64_t offset, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::pread(fdOf(handle_), data, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) {
      std::memset(data, 0, size);
      return true;
    }
    data += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

bool OutputFile::truncate() {
  if (failed_ || !isOpen()) return false;
  struct stat info {};
  const bool had_text = ::fstat(fdOf(handle_), &info) == 0 && info.st_size > 0;
  if (::ftruncate(fdOf(handle_), 0) != 0 || ::lseek(fdOf(handle_), 0, SEEK_SET) != 0) {
    fail();
    return false;
  }
  if (had_text) emptied_ = true;
  size_ = reserved_ = cut_from_ = 0;
  return true;
}

bool OutputFile::startOver() {
  if (failed_ || !isOpen()) return false;
  struct stat info {};
  if (::fstat(fdOf(handle_), &info) != 0 || ::lseek(fdOf(handle_), 0, SEEK_SET) != 0) {
    fail();
    return false;
  }
  cut_from_ = static_cast<std::uint64_t>(info.st_size);
  size_ = 0;
  reserving_ = false;
  return true;
}

bool OutputFile::endAt(std::uint64_t length) { return ::ftruncate(fdOf(handle_), static_cast<off_t>(length)) == 0; }

bool OutputFile::sync() {
  if (failed_ || !isOpen()) return false;
  if (::fdatasync(fdOf(handle_)) != 0) fail();
  return !failed_;
}

bool OutputFile::syncAlongsideWrites(std::string& reason) const {
  if (::fdatasync(fdOf(handle_)) != 0) {
    reason = errorText(errno);
    return false;
  }
  return true;
}

bool OutputFile::close() {
  if (!isOpen()) return false;
  bool ok = !failed_;
  // Truncating to the size it already has frees the blocks reserved beyond it; an overwritten
  // file loses the old text past the new.
  const bool cut = reserved_ > size_ || (cut_from_ > size_ && !failed_);
  if (cut && ::ftruncate(fdOf(handle_), static_cast<off_t>(size_)) != 0) {
    fail();
    ok = false;
  }
  if (::close(fdOf(handle_)) != 0) {
    fail();
    ok = false;
  }
  handle_ = -1;
  return ok;
}

bool OutputFile::stillNamed() const {
  struct stat held {};
  struct stat named {};
  return isOpen() && ::fstat(fdOf(handle_), &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The old file is closed only once its name leads here: until then its hold keeps others out. A
// link at the old name stays, and leads here.
bool OutputFile::takeNameOf(OutputFile& old) {
  if (failed_ || !isOpen()) return false;
  if (::rename(path_.c_str(), fileNamedBy(old.path_).c_str()) != 0) {
    fail();
    return false;
  }
  path_ = old.path_;
  old.close();
  syncFolderOf(path_);
  return true;
}

bool OutputFile::takeName(const std::string& path) {
  if (failed_ || !isOpen()) return false;
  if (::rename(path_.c_str(), fileNamedBy(path).c_str()) != 0) {
    fail();
    return false;
  }
  path_ = path;
  syncFolderOf(path_);
  return true;
}

// Unlinking a link of the user's own that leads here would keep the file's text under its other
// name, and drop a link the user set up (a spool put on another disk): the text goes instead.
bool OutputFile::remove() {
  if (!isOpen()) return false;
  struct stat named {};
  const bool same = stillNamed() && ::lstat(path_.c_str(), &named) == 0;
  const bool removed = same && S_ISREG(named.st_mode) && ::unlink(path_.c_str()) == 0;
  if (same && S_ISLNK(named.st_mode)) static_cast<void>(::ftruncate(fdOf(handle_), 0));
  ::close(fdOf(handle_));
  handle_ = -1;
  if (removed) syncFolderOf(path_);
  return removed;
}

InputHold::InputHold(const std::string& path) {
  if (existsAsOther(path)) {
    refusal_ = OutputFile::Refusal::not_regular;
    return;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    refusal_ = OutputFile::Refusal::failed;
    reason_ = errorText(errno);
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    refusal_ = OutputFile::Refusal::not_regular;
  } else if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    refusal_ = errno == EWOULDBLOCK ? OutputFile::Refusal::in_use : OutputFile::Refusal::failed;
    reason_ = errorText(errno);
  } else {
    handle_ = fd;
    return;
  }
  ::close(fd);
}

InputHold::~InputHold() {
  if (isOpen()) ::close(fdOf(handle_));
}

// A file system that cannot sync a folder (some cannot open one for reading) keeps what it has.
void syncFolderOf(const std::string& path) {
  const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace platform
