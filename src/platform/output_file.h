#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A file written front to back with the system's own calls. Where the system allows it, room
// is reserved a few megabytes ahead of the writes: a file system that allocates blocks page by
// page as the text arrives does far less work for one reservation than for the thousand pages
// it covers.
//
// A file is kept rather than truncated wherever the bytes allow it: ext4 takes a file truncated
// to nothing and written again for one being replaced and pushes its whole new text to the disk
// from within close (for the final CSV, a third of the conversion), and the next truncation
// waits for the blocks still on their way (for the live snapshots, milliseconds each). So
// replace keeps an empty file as it is, and overwrite writes over the old text and cuts it to
// the new length, which leaves the same bytes as truncating first.
//
// Errors, the same in every mode: a file that cannot be opened is not open (isOpen()). A failed
// write is kept: nothing more is written after it, an overwritten file is not cut, and every
// later write, truncate, sync and close reports false.
class OutputFile {
 public:
  // replace: creates the file or empties it. append: writes after its end. exclusive: opens or
  // creates it without changing it, writes after its end, and holds it for this process alone
  // until close (Linux: an advisory lock the system drops when the process dies; Windows: a
  // share mode that refuses every other writer), so that a second run over the same files
  // finds it taken and touches nothing. overwrite: opens or creates it without emptying it,
  // writes from its start over the old text, and at close cuts a longer file to what was
  // written (a device, which has no length, is not cut; a failed cut makes close false). It
  // reserves no room, so that a file rewritten again and again is cut only when it shrinks.
  enum class Mode { replace, append, exclusive, overwrite };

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
  // Gives back the room reserved past the end (overwrite: cuts the old text past the new) and
  // closes; false when any step failed.
  bool close();

 private:
  std::intptr_t handle_ = -1;
  std::uint64_t size_ = 0;  // where the next byte goes
  std::uint64_t reserved_ = 0;  // the file's room, from its start
  bool reserving_ = true;
  bool failed_ = false;
  bool in_use_ = false;
  bool created_ = false;
  std::uint64_t cut_from_ = 0;  // overwrite: the length of the old text, to cut at close if longer
};

// Whether a file can be written at this path, found without creating, changing or truncating
// it: an existing file must open for writing, a new one needs an existing folder that takes
// new files.
bool canWriteFile(const std::string& path);

}  // namespace platform
