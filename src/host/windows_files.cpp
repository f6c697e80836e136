#include "host/windows_files.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <mutex>
#include <new>

#include "machine/sync.hpp"

namespace sweep::host {

namespace {

// The file and its lock, for the control handler. The machine's lock, which
// cannot fail (see windows_console_line.cpp).
machine::Lock file_lock;
WholeFile* handled_file = nullptr;

// Ctrl+C, Ctrl+Break, the window closed: the file marked, then the next
// handler (the progress line's, or the system's, which ends the process).
BOOL WINAPI on_control(DWORD) {
  if (handled_file != nullptr) handled_file->end();
  return FALSE;
}

int last_error() {
  const DWORD error = GetLastError();
  return error != 0 ? static_cast<int>(error) : ERROR_WRITE_FAULT;
}

// Six hexadecimal digits of a name, from the process, the clock and a count.
void fill_suffix(wchar_t* at) {
  static unsigned count = 0;
  unsigned bits = GetCurrentProcessId() * 2654435761U ^ static_cast<unsigned>(GetTickCount64()) ^
                  (++count * 40503U);
  bits *= 2246822519U;
  for (int i = 0; i < 6; ++i, bits >>= 4)
    at[i] = L"0123456789abcdef"[bits & 15U];
}

}  // namespace

bool FileOutput::write(std::string_view bytes) {
  if (failure_ != 0) return false;
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto n = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
    if (!WriteFile(handle_, bytes.data(), n, &written, nullptr) || written == 0) {
      failure_ = last_error();
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

io::Output* WholeFile::create(std::wstring path, int& failure) {
  assert(!open_ && "one whole file at a time");
  // A device or a pipe (NUL, CON, \\.\pipe\...) is written as it is: a move
  // would not put a file in its place.
  const HANDLE existing =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    if (GetFileType(existing) != FILE_TYPE_DISK) {
      out_.handle_ = existing;
      out_.failure_ = 0;
      open_ = direct_ = true;
      return &out_;
    }
    CloseHandle(existing);
  }
  const std::size_t cut = path.find_last_of(L"\\/:");
  const std::size_t leaf = cut == std::wstring::npos ? 0 : cut + 1;
  // What the system says of path before the run's work: a folder missing,
  // a name it refuses; a directory, which the move would not replace.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    failure = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  if (attributes == INVALID_FILE_ATTRIBUTES &&
      (GetLastError() != ERROR_FILE_NOT_FOUND || leaf == path.size())) {
    failure = GetLastError() != ERROR_FILE_NOT_FOUND ? last_error() : ERROR_PATH_NOT_FOUND;
    return nullptr;
  }
  try {
    temp_.assign(path, 0, leaf);
    temp_ += L'.';
    temp_.append(path, leaf, 247);  // within 255 characters with the rest
    temp_ += L".000000";
    path_ = std::move(path);
  } catch (const std::bad_alloc&) {
    failure = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  wchar_t* const suffix = temp_.data() + temp_.size() - 6;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int tries = 0; file == INVALID_HANDLE_VALUE && tries < 100; ++tries) {
    fill_suffix(suffix);
    // DELETE: so that the control handler can mark it.
    file = CreateFileW(temp_.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
        GetLastError() != ERROR_ALREADY_EXISTS)
      break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    failure = last_error();
    return nullptr;
  }
  const std::lock_guard lock(file_lock);
  out_.handle_ = file;
  out_.failure_ = 0;
  open_ = true;
  ended_ = false;
  if (!handled_) {
    handled_file = this;
    handled_ = SetConsoleCtrlHandler(on_control, TRUE) != 0;
  }
  return &out_;
}

bool WholeFile::commit(int& failure) {
  assert(open_ && "a whole file was made");
  const std::lock_guard lock(file_lock);
  if (direct_) {
    failure = out_.failure_;
    if (!CloseHandle(out_.handle_) && failure == 0) failure = last_error();
    out_.handle_ = nullptr;
    open_ = direct_ = false;
    return failure == 0;
  }
  int failed = out_.failure_;
  if (ended_) failed = ERROR_OPERATION_ABORTED;
  if (failed == 0 && !FlushFileBuffers(out_.handle_)) failed = last_error();
  if (!CloseHandle(out_.handle_) && failed == 0) failed = last_error();
  out_.handle_ = nullptr;
  if (failed == 0 && !MoveFileExW(temp_.c_str(), path_.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    failed = last_error();
  if (failed != 0) DeleteFileW(temp_.c_str());
  open_ = false;
  unhandle();
  failure = failed;
  return failed == 0;
}

void WholeFile::discard() {
  const std::lock_guard lock(file_lock);
  if (!open_) return;
  CloseHandle(out_.handle_);
  out_.handle_ = nullptr;
  if (direct_) {
    open_ = direct_ = false;
    return;
  }
  DeleteFileW(temp_.c_str());
  open_ = false;
  unhandle();
}

void WholeFile::unhandle() {
  if (handled_) SetConsoleCtrlHandler(on_control, FALSE);
  handled_ = false;
  handled_file = nullptr;
}

void WholeFile::end() {
  const std::lock_guard lock(file_lock);
  ended_ = true;
  if (!open_) return;
  FILE_DISPOSITION_INFO gone{};
  gone.DeleteFile = TRUE;
  SetFileInformationByHandle(out_.handle_, FileDispositionInfo, &gone, sizeof gone);
}

}  // namespace sweep::host
