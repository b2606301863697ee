#include "platform/output_file.h"

#include <windows.h>

#include <algorithm>

namespace platform {

namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// NTFS allocates as it goes without the per-page cost this class saves elsewhere, so nothing
// is reserved here. An empty file is kept as it is, as on other systems.
OutputFile::OutputFile(const std::string& path, Mode mode) {
  // Append access moves every write to the end of the file, as O_APPEND does.
  const DWORD access = mode == Mode::append ? FILE_APPEND_DATA : GENERIC_WRITE;
  const HANDLE file = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || (mode == Mode::replace && size.QuadPart > 0 && !SetEndOfFile(file))) {
    CloseHandle(file);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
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

bool OutputFile::close() {
  if (!isOpen()) return false;
  const bool ok = CloseHandle(handleOf(handle_)) && !failed_;
  handle_ = -1;
  return ok;
}

}  // namespace platform
