#include "platform/output_file.h"

#include "platform/file_identity.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The system's message without its closing full stop and line end, to sit inside parentheses.
std::string errorText(DWORD code) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ' ||
                        text[length - 1] == '.'))
    --length;
  if (length == 0) return "system error " + std::to_string(code);
  return std::string(text, length);
}

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool sameFile(HANDLE first, HANDLE second) {
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  return GetFileInformationByHandle(first, &a) && GetFileInformationByHandle(second, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Where a read or write of a handle opened without FILE_FLAG_OVERLAPPED takes place; the call
// still waits for it.
OVERLAPPED overlappedAt(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

}  // namespace

// NTFS allocates as it goes without the per-page cost this class saves elsewhere, so nothing
// is reserved here. An empty file is kept as it is, as on other systems.
OutputFile::OutputFile(const std::string& path, Mode mode) : path_(path) {
  if (isFolder(path)) {
    refusal_ = Refusal::not_regular;
    return;
  }
  // Append access moves every write to the end of the file, as O_APPEND does. An exclusive
  // holder lets others read and delete but not write, and is refused where another writes or
  // a reader holds it.
  const DWORD access = mode == Mode::append ? FILE_APPEND_DATA : GENERIC_READ | GENERIC_WRITE;
  const DWORD share =
      mode == Mode::exclusive ? FILE_SHARE_READ | FILE_SHARE_DELETE : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE file = CreateFileA(path.c_str(), access, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    refusal_ = mode == Mode::exclusive && error == ERROR_SHARING_VIOLATION ? Refusal::in_use : Refusal::failed;
    reason_ = errorText(error);
    return;
  }
  created_ = GetLastError() != ERROR_ALREADY_EXISTS;
  // A device (NUL, CON, a serial port) or a pipe opens like a file but has no file's length.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    refusal_ = Refusal::not_regular;
    CloseHandle(file);
    return;
  }
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) != 0;
  if (ok && mode == Mode::replace && size.QuadPart > 0) {
    ok = SetEndOfFile(file) != 0;
    emptied_ = ok;
  }
  if (ok && mode == Mode::exclusive) ok = SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_END) != 0;
  if (!ok) {
    refusal_ = Refusal::failed;
    reason_ = errorText(GetLastError());
    CloseHandle(file);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  opened_size_ = static_cast<std::uint64_t>(size.QuadPart);
  if (mode == Mode::overwrite) {
    cut_from_ = static_cast<std::uint64_t>(size.QuadPart);
  } else if (mode != Mode::replace) {
    size_ = reserved_ = static_cast<std::uint64_t>(size.QuadPart);
  }
}

void OutputFile::reserve(std::uint64_t) {}


void OutputFile::fail() {
  if (!failed_) reason_ = errorText(GetLastError());
  failed_ = true;
}

bool OutputFile::write(const char* data, std::size_t size) {
  if (failed_ || !isOpen()) return false;
  while (size > 0) {
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handleOf(handle_), data, piece, &written, nullptr) || written == 0) {
      if (written == 0 && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_DISK_FULL);
      fail();
      return false;
    }
    written_ = true;
    if (cut_from_ > size_) emptied_ = true;
    data += written;
    size -= written;
    size_ += written;
  }
  return true;
}

bool OutputFile::writeAt(std::uint64_t offset, const char* data, std::size_t size) {
  if (failed_ || !isOpen()) return false;
  while (size > 0) {
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    OVERLAPPED at = overlappedAt(offset);
    DWORD written = 0;
    if (!WriteFile(handleOf(handle_), data, piece, &written, &at) || written == 0) {
      if (written == 0 && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_DISK_FULL);
      fail();
      return false;
    }
    written_ = true;
    if (offset < std::max(cut_from_, opened_size_)) emptied_ = true;
    data += written;
    size -= written;
    offset += written;
    size_ = std::max(size_, offset);
  }
  return true;
}

// A file cut short under us by another program reads as zeros where it now ends.
bool OutputFile::readFrom(std::uint64_t offset, char* data, std::size_t size) {
  while (size > 0) {
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    OVERLAPPED at = overlappedAt(offset);
    DWORD got = 0;
    if (!ReadFile(handleOf(handle_), data, piece, &got, &at) && GetLastError() != ERROR_HANDLE_EOF) return false;
    if (got == 0) {
      std::memset(data, 0, size);
      return true;
    }
    data += got;
    size -= got;
    offset += got;
  }
  return true;
}

bool OutputFile::truncate() {
  if (failed_ || !isOpen()) return false;
  LARGE_INTEGER length{};
  const bool had_text = GetFileSizeEx(handleOf(handle_), &length) && length.QuadPart > 0;
  if (!SetFilePointerEx(handleOf(handle_), LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !SetEndOfFile(handleOf(handle_))) {
    fail();
    return false;
  }
  if (had_text) emptied_ = true;
  size_ = reserved_ = cut_from_ = 0;
  return true;
}

bool OutputFile::startOver() {
  if (failed_ || !isOpen()) return false;
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(handleOf(handle_), &length) ||
      !SetFilePointerEx(handleOf(handle_), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
    fail();
    return false;
  }
  cut_from_ = static_cast<std::uint64_t>(length.QuadPart);
  size_ = reserved_ = 0;
  return true;
}

bool OutputFile::endAt(std::uint64_t length) {
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(length);
  return SetFilePointerEx(handleOf(handle_), end, nullptr, FILE_BEGIN) && SetEndOfFile(handleOf(handle_));
}

bool OutputFile::sync() {
  if (failed_ || !isOpen()) return false;
  if (!FlushFileBuffers(handleOf(handle_))) fail();
  return !failed_;
}

bool OutputFile::syncAlongsideWrites(std::string& reason) const {
  if (!FlushFileBuffers(handleOf(handle_))) {
    reason = errorText(GetLastError());
    return false;
  }
  return true;
}

bool OutputFile::close() {
  if (!isOpen()) return false;
  bool ok = !failed_;
  if (cut_from_ > size_ && !failed_) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size_);
    if (!SetFilePointerEx(handleOf(handle_), end, nullptr, FILE_BEGIN) || !SetEndOfFile(handleOf(handle_))) {
      fail();
      ok = false;
    }
  }
  if (!CloseHandle(handleOf(handle_))) ok = false;
  handle_ = -1;
  return ok;
}

// The name is deleted while this handle, which shares deletion, still holds the file, after
// checking that the name still leads to it; the file goes when the handle closes.
bool OutputFile::stillNamed() const {
  if (!isOpen()) return false;
  const HANDLE named = CreateFileA(path_.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool same = sameFile(named, handleOf(handle_));
  CloseHandle(named);
  return same;
}

bool OutputFile::remove() {
  if (!isOpen()) return false;
  const bool removed = stillNamed() && DeleteFileA(path_.c_str()) != 0;
  CloseHandle(handleOf(handle_));
  handle_ = -1;
  return removed;
}

// A file still open under the new name cannot be replaced, so the old hold goes first. The
// move shares the deletion this handle allows, and the handle follows the file to its new name;
// write-through returns only once the new name is on the disk.
bool OutputFile::takeNameOf(OutputFile& old) {
  if (failed_ || !isOpen()) return false;
  old.close();
  if (!MoveFileExA(path_.c_str(), fileNamedBy(old.path_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    fail();
    return false;
  }
  path_ = old.path_;
  return true;
}

bool OutputFile::takeName(const std::string& path) {
  if (failed_ || !isOpen()) return false;
  if (!MoveFileExA(path_.c_str(), fileNamedBy(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    fail();
    return false;
  }
  path_ = path;
  return true;
}

// A writer's handle shares no writing with this one, and this one none with a writer.
InputHold::InputHold(const std::string& path) {
  if (isFolder(path)) {
    refusal_ = OutputFile::Refusal::not_regular;
    return;
  }
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    refusal_ = error == ERROR_SHARING_VIOLATION ? OutputFile::Refusal::in_use : OutputFile::Refusal::failed;
    reason_ = errorText(error);
    return;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    refusal_ = OutputFile::Refusal::not_regular;
    CloseHandle(file);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

InputHold::~InputHold() {
  if (isOpen()) CloseHandle(handleOf(handle_));
}

// NTFS journals its folders' names itself, and a folder opens for flushing only with backup
// rights, which a user's run does not have.
void syncFolderOf(const std::string&) {}

}  // namespace platform
