#include "platform/output_file.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>

namespace platform {

namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// NTFS allocates as it goes without the per-page cost this class saves elsewhere, so nothing
// is reserved here. An empty file is kept as it is, as on other systems.
OutputFile::OutputFile(const std::string& path, Mode mode) {
  // Append access moves every write to the end of the file, as O_APPEND does. An exclusive
  // holder lets others read and delete but not write, and is refused where another writes.
  const DWORD access = mode == Mode::append ? FILE_APPEND_DATA : GENERIC_WRITE;
  const DWORD share =
      mode == Mode::exclusive ? FILE_SHARE_READ | FILE_SHARE_DELETE : FILE_SHARE_READ | FILE_SHARE_WRITE;
  const HANDLE file = CreateFileA(path.c_str(), access, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    in_use_ = mode == Mode::exclusive && GetLastError() == ERROR_SHARING_VIOLATION;
    return;
  }
  created_ = GetLastError() != ERROR_ALREADY_EXISTS;
  LARGE_INTEGER size{};
  if (mode == Mode::overwrite) {
    // A device has no size and is never cut.
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size))
      cut_from_ = static_cast<std::uint64_t>(size.QuadPart);
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return;
  }
  bool ok = GetFileSizeEx(file, &size) != 0;
  if (ok && mode == Mode::replace && size.QuadPart > 0) ok = SetEndOfFile(file) != 0;
  if (ok && mode == Mode::exclusive) ok = SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_END) != 0;
  if (!ok) {
    CloseHandle(file);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  if (mode != Mode::replace) size_ = reserved_ = static_cast<std::uint64_t>(size.QuadPart);
}

void OutputFile::reserve(std::uint64_t) {}

OutputFile::~OutputFile() {
  if (isOpen()) close();
}

bool OutputFile::write(const char* data, std::size_t size) {
  if (failed_ || !isOpen()) return false;
  while (size > 0) {
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handleOf(handle_), data, piece, &written, nullptr) || written == 0) {
      failed_ = true;
      return false;
    }
    data += written;
    size -= written;
    size_ += written;
  }
  return true;
}

bool OutputFile::truncate() {
  if (failed_ || !isOpen()) return false;
  if (!SetFilePointerEx(handleOf(handle_), LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !SetEndOfFile(handleOf(handle_))) {
    failed_ = true;
    return false;
  }
  size_ = reserved_ = cut_from_ = 0;
  return true;
}

bool OutputFile::sync() {
  if (failed_ || !isOpen()) return false;
  if (!FlushFileBuffers(handleOf(handle_))) failed_ = true;
  return !failed_;
}

bool OutputFile::close() {
  if (!isOpen()) return false;
  bool ok = !failed_;
  if (cut_from_ > size_ && !failed_) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size_);
    if (!SetFilePointerEx(handleOf(handle_), end, nullptr, FILE_BEGIN) || !SetEndOfFile(handleOf(handle_))) ok = false;
  }
  if (!CloseHandle(handleOf(handle_))) ok = false;
  handle_ = -1;
  return ok;
}

// A folder's write permission shows only by trying, so a file that deletes itself on close
// stands in for the new one.
bool canWriteFile(const std::string& path) {
  if (path.empty()) return false;
  const HANDLE existing = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    CloseHandle(existing);
    return true;
  }
  if (GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  const std::string probe = (folder / "~write-probe.tmp").string();
  const HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace platform
