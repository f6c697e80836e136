#pragma once

// A file written whole or not at all on a Linux host: a new file beside the
// one it is to replace, renamed over it once written and flushed to disk.
// A symbolic link is followed, so that the file it names is replaced and the
// link stays; a path that names no regular file but a device, a pipe or a
// socket (/dev/stdout, /dev/null) is written as it is, since a rename would put
// a file in its place.
//
// While the new file exists, each signal whose default action ends the
// process (and that it has not been given another action for, nor ignored)
// removes it first: its handler lies under any other handler of ours for the
// signal (linux_signals.hpp), and each of those ends the process by end_by,
// whose end step removes the file. Its name and path's are kept in static
// storage, for the handlers and so that path need not outlive the call,
// written only while no file exists, with those signals held back
// in the calling thread; the file is made, committed and discarded by one
// thread at a time, best before other threads start.

#include <string_view>

#include "io/stream.hpp"

namespace sweep::host {

// Writes a new file; a failed write is remembered with its errno.
class FileOutput final : public io::Output {
 public:
  FileOutput() = default;
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  bool write(std::string_view bytes) override;
  int failure() const override { return failure_; }

 private:
  friend class WholeFile;
  int fd_ = -1;
  int failure_ = 0;
};

// The one file of a process written whole or not at all (see Host).
class WholeFile {
 public:
  WholeFile() = default;
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  ~WholeFile() { discard(); }

  // Makes the new file for path in the folder of the file path names (a
  // link followed), with the mode a new file gets there (0666 less the
  // umask), and returns its Output; nullptr with failure the errno where it
  // cannot be made, or path names a directory. For a device, a pipe or a
  // socket, the Output writes path itself.
  io::Output* create(const char* path, int& failure);
  // The new file flushed to disk and renamed to path; false, with failure the
  // errno, and the new file removed, where a write, the flush, the close or
  // the rename failed.
  bool commit(int& failure);
  // The new file closed and removed, if there is one.
  void discard();

 private:
  io::Output* open_direct(const char* path, int& failure);

  FileOutput out_;
  bool open_ = false;    // the new file exists, or path is open
  bool direct_ = false;  // path itself is written: no new file, no rename
};

}  // namespace sweep::host
