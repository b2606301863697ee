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
// Only a regular file is ever opened: a path that names a folder, a device, a FIFO or a socket
// is refused without being opened in a way that could wait for a peer. A symbolic link that
// another user owns is refused unless the owner of its folder owns it too (the rule Linux applies
// in sticky folders, applied in every folder), so that nobody can point a run's output at a file
// of the user who runs it. Windows follows its reparse points as it always has.
//
// Every mode but append opens the file for reading too, so that a writer that reads back what it
// wrote (HDF5's caches do) can.
//
// Errors, the same in every mode: a file that cannot be opened is not open (isOpen()), and
// refusal() says why. A failed write is kept: nothing more is written after it, an overwritten
// file is not cut, and every later write, truncate, sync and close reports false. reason() holds
// the system's words for the first failure, for the end of an error line.
class OutputFile {
 public:
  // replace: creates the file or empties it. append: writes after its end. exclusive: opens or
  // creates it without changing it, writes after its end, and holds it for this process alone
  // until close (Linux: an advisory lock the system drops when the process dies, which a reader's
  // shared hold refuses too; Windows: a share mode that lets readers in and refuses every other
  // writer), so that a second run over the same files finds it taken and touches nothing.
  // overwrite: opens or creates it without emptying it, writes from its start over the old text,
  // and at close cuts a longer file to what was written (a failed cut makes close false). It
  // reserves no room, so that a file rewritten again and again is cut only when it shrinks.
  enum class Mode { replace, append, exclusive, overwrite };

  enum class Refusal {
    none,
    in_use,        // another process holds it (exclusive)
    not_regular,   // a folder, device, FIFO or socket
    foreign_link,  // a symbolic link of another user
    failed,        // the system refused; see reason()
  };

  explicit OutputFile(const std::string& path, Mode mode = Mode::replace);
  // A file still open when it goes is closed as it stands if it is committed, and otherwise
  // discarded: removed if this open created it or this run emptied it, else cut back to the
  // length it had when opened. A file's text is committed by its first byte, and a file that
  // was there by the open itself, unless discardUnlessCommitted() was called (see there).
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool isOpen() const { return handle_ != -1; }
  Refusal refusal() const { return refusal_; }
  bool inUse() const { return refusal_ == Refusal::in_use; }
  // The system's words for the first failure of this file ("No space left on device"); empty
  // when nothing failed.
  const std::string& reason() const { return reason_; }
  // Whether this open created the file, so that a run which then writes nothing can remove it.
  bool created() const { return created_; }
  // Whether any byte went into the file.
  bool written() const { return written_; }
  // Whether the file holds text of this run that stays when the file goes: written, and
  // committed where that was asked for (see discardUnlessCommitted).
  bool kept() const { return written_ && committed(); }
  // From here on the file's text counts only once commit() says so: for text that is a result
  // only when whole (the spool's records, the final CSV), so that a run that ends before leaves
  // no part of it behind.
  void discardUnlessCommitted() { awaits_commit_ = true; }
  // What the file holds now is a result: it stays when the file goes.
  void commit() { committed_ = true; }
  std::uint64_t size() const { return size_; }
  // Room for this many more bytes, for a writer that knows how much comes: nothing then needs
  // giving back at close.
  void reserve(std::uint64_t size);
  // False once any write has failed; nothing more is written after a failure.
  bool write(const char* data, std::size_t size);
  // For a file written by position rather than front to back (HDF5's), never in append mode nor
  // mixed with write(): size() is then the end of the furthest write or resize().
  bool writeAt(std::uint64_t offset, const char* data, std::size_t size);
  // What was written at offset; bytes past size() read as zeros. Reading goes on after a failed
  // write, so that a writer can still read what it wrote while it gives up; a failed read is
  // kept as a failed write is.
  bool readAt(std::uint64_t offset, char* data, std::size_t size);
  // Makes the text this long: cut short, or lengthened with zeros.
  bool resize(std::uint64_t length);
  // Empties the file; the next write goes to its start. False when that failed.
  bool truncate();
  // The next write goes to the start, over the old text, which is cut past the new at close or
  // at the next cut(), as in overwrite mode: for a held file whose whole text is written anew.
  bool startOver();
  // Cuts the old text past what was written since startOver(). False when that failed.
  bool cut();
  // Replaces the whole text: startOver(), write, cut().
  bool rewrite(const char* data, std::size_t size);
  // Sends what was written to stable storage, so that what is reported written survives a
  // power loss; false when any write or the flush failed.
  bool sync();
  // sync() for a thread other than the one that writes, touching none of this object's state:
  // false when the flush failed, with the system's words in reason. The file must stay open
  // until it returns.
  // Safe beside writes: fdatasync and FlushFileBuffers may run while another thread writes through the same handle.
  bool syncAlongsideWrites(std::string& reason) const;
  // Gives back the room reserved past the end (overwrite: cuts the old text past the new) and
  // closes; false when any step failed.
  bool close();
  // Whether the path still leads to this very file: false once it was removed, renamed or
  // replaced by another file while held.
  bool stillNamed() const;
  // Renames this file over `old`, whose name it takes, and ends old's hold; this file stays
  // held under that name, and the folder's change goes to stable storage. Where old's name is
  // a link, the file it leads to is replaced and the link stays (see fileNamedBy), so this
  // file must lie beside that one. For a text that a
  // reader must only ever find whole: written and synced under a name of its own first, it
  // replaces the old text in one step. Linux renames while both are held, so that the name is
  // never free; Windows renames no file over one still open, so there the old one is closed
  // first and its name is free for that moment. False when the rename failed (see reason()).
  bool takeNameOf(OutputFile& old);
  // The same onto a name that no file of this process holds (none was there when the run began),
  // so that no empty file ever stands under it meanwhile.
  bool takeName(const std::string& path);
  // Removes the file while still holding it, but only when its name still leads to this very
  // file, then closes it and sends the folder's change to stable storage. A name that is a link
  // leading here stays, and the file it leads to is emptied instead. False when nothing was
  // removed.
  bool remove();

 private:
  void fail();
  // Ends the file at this length.
  bool endAt(std::uint64_t length);
  // Reads what the file holds at offset, zeros past where it ends.
  bool readFrom(std::uint64_t offset, char* data, std::size_t size);
  bool committed() const { return awaits_commit_ ? committed_ : !created_ || written_; }

  std::string path_;
  std::intptr_t handle_ = -1;
  std::uint64_t size_ = 0;  // where the next byte goes
  std::uint64_t reserved_ = 0;  // the file's room, from its start
  bool reserving_ = true;
  bool failed_ = false;
  Refusal refusal_ = Refusal::none;
  std::string reason_;
  bool created_ = false;
  bool emptied_ = false;
  bool written_ = false;
  std::uint64_t cut_from_ = 0;  // overwrite: the length of the old text, to cut at close if longer
  std::uint64_t opened_size_ = 0;  // the file's length when it was opened
  bool awaits_commit_ = false;
  bool committed_ = false;
};

// A file read by a program that must not race a writer: held against every writer's exclusive
// hold (and refused while one is held) until it goes. Only a regular file is opened, without
// waiting for a peer.
class InputHold {
 public:
  explicit InputHold(const std::string& path);
  ~InputHold();
  InputHold(const InputHold&) = delete;
  InputHold& operator=(const InputHold&) = delete;

  bool isOpen() const { return handle_ != -1; }
  // in_use: a writer holds it; not_regular; failed (see reason()).
  OutputFile::Refusal refusal() const { return refusal_; }
  const std::string& reason() const { return reason_; }

 private:
  std::intptr_t handle_ = -1;
  OutputFile::Refusal refusal_ = OutputFile::Refusal::none;
  std::string reason_;
};

// Sends the folder's list of names to stable storage, after a file in it was created or removed.
void syncFolderOf(const std::string& path);

}  // namespace platform
