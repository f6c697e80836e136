#pragma once

// A file written whole or not at all on a Windows host: a new file beside the
// one it is to replace, moved over it once written and flushed to disk. While
// it exists a control handler, which the system runs on a thread of its own for
// Ctrl+C, Ctrl+Break and the window's closing, marks it to be deleted, so that
// the process's end, which closes it, removes it; the handler and the commit
// take one lock, so that a file being moved into place is moved or removed
// whole. A path that names a device or a pipe (NUL, CON) is written as it is.

#include <string>
#include <string_view>

#include "io/stream.hpp"

namespace sweep::host {

// Writes a new file, byte for byte; a failed write is remembered with its
// Windows error code.
class FileOutput final : public io::Output {
 public:
  bool write(std::string_view bytes) override;
  int failure() const override { return failure_; }

 private:
  friend class WholeFile;
  void* handle_ = nullptr;
  int failure_ = 0;
};

// The one file of a process written whole or not at all (see Host).
class WholeFile {
 public:
  WholeFile() = default;
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  ~WholeFile() { discard(); }

  // Makes the new file for path in path's folder and returns its Output;
  // nullptr with failure the Windows error code where it cannot be made, or
  // path names a directory.
  io::Output* create(std::wstring path, int& failure);
  // The new file flushed and moved to path; false, with failure the error
  // code, and the new file removed, where a write, the flush or the move failed.
  bool commit(int& failure);
  // The new file closed and removed, if there is one.
  void discard();
  // What the control handler does: the new file marked to be deleted when it
  // is closed, and no commit from then on.
  void end();

 private:
  void unhandle();  // the control handler removed, under the lock

  FileOutput out_;
  std::wstring path_, temp_;
  bool open_ = false;    // the new file exists, or path is open
  bool direct_ = false;  // path itself, a device or a pipe, is written
  bool ended_ = false;   // end() was called
  bool handled_ = false;
};

}  // namespace sweep::host
