#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A file written front to back with the system's own calls, for the largest files the tools
// write (the final CSV and the spool's records). Where the system allows it, room is reserved
// a few megabytes ahead of the writes: a file system that allocates blocks page by page as the
// text arrives does far less work for one reservation than for the thousand pages it covers.
class OutputFile {
 public:
  enum class Mode { replace, append };

  // Creates the file, or empties it (replace) or writes after its end (append); isOpen() tells
  // whether that worked.
  explicit OutputFile(const std::string& path, Mode mode = Mode::replace);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool isOpen() const { return handle_ != -1; }
  // Room for this many more bytes, for a writer that knows how much comes: nothing then needs
  // giving back at close.
  void reserve(std::uint64_t size);
  // False once any write has failed; nothing more is written after a failure.
  bool write(const char* data, std::size_t size);
  // Gives back the room reserved past the end and closes; false when any step failed.
  bool close();

 private:
  std::intptr_t handle_ = -1;
  std::uint64_t size_ = 0;  // where the next byte goes
  std::uint64_t reserved_ = 0;  // the file's room, from its start
  bool reserving_ = true;
  bool failed_ = false;
};

}  // namespace platform
