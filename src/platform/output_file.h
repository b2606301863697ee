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
  // replace: creates the file or empties it. append: writes after its end. exclusive: opens or
  // creates it without changing it, writes after its end, and holds it for this process alone
  // until close (Linux: an advisory lock the system drops when the process dies; Windows: a
  // share mode that refuses every other writer), so that a second run over the same files
  // finds it taken and touches nothing.
  enum class Mode { replace, append, exclusive };

  // isOpen() tells whether that worked; inUse() whether it failed only because another process
  // holds the file exclusively.
  explicit OutputFile(const std::string& path, Mode mode = Mode::replace);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool isOpen() const { return handle_ != -1; }
  bool inUse() const { return in_use_; }
  // Whether this open created the file, so that a run which then writes nothing can remove it.
  bool created() const { return created_; }
  std::uint64_t size() const { return size_; }
  // Room for this many more bytes, for a writer that knows how much comes: nothing then needs
  // giving back at close.
  void reserve(std::uint64_t size);
  // False once any write has failed; nothing more is written after a failure.
  bool write(const char* data, std::size_t size);
  // Empties the file; the next write goes to its start. False when that failed.
  bool truncate();
  // Sends what was written to stable storage, so that what is reported written survives a
  // power loss; false when any write or the flush failed.
  bool sync();
  // Gives back the room reserved past the end and closes; false when any step failed.
  bool close();

 private:
  std::intptr_t handle_ = -1;
  std::uint64_t size_ = 0;  // where the next byte goes
  std::uint64_t reserved_ = 0;  // the file's room, from its start
  bool reserving_ = true;
  bool failed_ = false;
  bool in_use_ = false;
  bool created_ = false;
};

// Whether a file can be written at this path, found without creating, changing or truncating
// it: an existing file must open for writing, a new one needs an existing folder that takes
// new files.
bool canWriteFile(const std::string& path);

}  // namespace platform
