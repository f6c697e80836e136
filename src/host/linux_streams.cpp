#include "host/linux_streams.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "format/windows1251.hpp"

namespace sweep::host {

// Whether a failed read or write of fd may be tried again: it was interrupted
// by a signal, or fd is non-blocking (as another program may leave a shared
// pipe or terminal) and was not ready, in which case this waits until it is.
bool may_retry(int fd, short ready) {
  if (errno == EINTR) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd p{fd, ready, 0};
  while (::poll(&p, 1, -1) < 0)
    if (errno != EINTR) return false;
  return true;  // ready, or hung up or in error, which the next call reports
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && may_retry(fd, POLLOUT)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

namespace {

// The same for several pieces, handed to the system up to kBatch at a time.
bool write_all(int fd, std::span<const std::string_view> pieces) {
  constexpr std::size_t kBatch = 64;
  std::array<iovec, kBatch> iov;
  while (!pieces.empty()) {
    std::size_t count = 0, taken = 0;
    for (; taken < pieces.size() && count < kBatch; ++taken)
      if (!pieces[taken].empty())  // writev would say 0 for nothing but empty ones
        iov[count++] = {const_cast<char*>(pieces[taken].data()), pieces[taken].size()};
    pieces = pieces.subspan(taken);
    iovec* at = iov.data();
    iovec* const end = at + count;
    while (at != end) {
      const ssize_t n = ::writev(fd, at, static_cast<int>(end - at));
      if (n < 0 && may_retry(fd, POLLOUT)) continue;
      if (n <= 0) return false;
      // Past what was written: the whole pieces, then part of the next.
      auto done = static_cast<std::size_t>(n);
      for (; at != end && done >= at->iov_len; ++at)
        done -= at->iov_len;
      if (done > 0) {
        at->iov_base = static_cast<char*>(at->iov_base) + done;
        at->iov_len -= done;
      }
    }
  }
  return true;
}

// The length of the ASCII run that bytes begin with. A listing is tens of
// megabytes of it: looked at in blocks that the compiler vectorizes.
std::size_t ascii_prefix(std::string_view bytes) {
  constexpr std::size_t kBlock = 64;
  std::size_t i = 0;
  for (; i + kBlock <= bytes.size(); i += kBlock) {
    unsigned char any = 0;
    for (std::size_t j = 0; j < kBlock; ++j)
      any |= static_cast<unsigned char>(bytes[i + j]);
    if ((any & 0x80) != 0) break;
  }
  while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0x80) == 0)
    ++i;
  return i;
}

}  // namespace

FdInput::~FdInput() {
  if (fd_ != STDIN_FILENO) ::close(fd_);
}

bool FdInput::open(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat file {};
  if (::fstat(fd, &file) != 0 || S_ISDIR(file.st_mode)) {
    const int failure = S_ISDIR(file.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = failure;
    return false;
  }
  if (fd_ != STDIN_FILENO) ::close(fd_);
  fd_ = fd;
  return true;
}

std::ptrdiff_t FdInput::read(std::span<char> into) {
  for (;;) {
    const ssize_t n = ::read(fd_, into.data(), into.size());
    if (n >= 0) return n;
    if (!may_retry(fd_, POLLIN)) {
      failure_ = errno;
      return -1;
    }
  }
}

bool FdOutput::convert_to(const char* charset) {
  to_console_ = Conversion();
  if (is_cp1251(charset)) {
    encoding_ = Encoding::as_is;
    return true;
  }
  encoding_ = Encoding::utf8;
  if (is_utf8(charset)) return true;
  std::array<char, 64> target{};  // a set's name and "//TRANSLIT", with no allocation
  constexpr std::string_view kTranslit = "//TRANSLIT";
  const std::string_view name = charset;
  if (name.size() + kTranslit.size() >= target.size()) return false;
  name.copy(target.data(), name.size());
  kTranslit.copy(target.data() + name.size(), kTranslit.size());
  to_console_ = Conversion(target.data(), "CP1251");
  if (!to_console_) return false;
  encoding_ = Encoding::other;
  return true;
}

bool FdOutput::put(std::string_view bytes) {
  if (write_all(fd_, bytes)) return true;
  failure_ = errno;
  return false;
}

bool FdOutput::put(std::span<const std::string_view> pieces) {
  if (write_all(fd_, pieces)) return true;
  failure_ = errno;
  return false;
}

namespace {

// What FdOutput::write hands the system: the bytes of a text gathered, so that a
// text goes out in one call, not one a word, and a message that others write
// beside is not cut up among theirs.
template <class Put>
class Gathered {
 public:
  explicit Gathered(Put put) : put_(put) {}
  Gathered(const Gathered&) = delete;
  Gathered& operator=(const Gathered&) = delete;

  bool add(std::string_view bytes) {
    while (!bytes.empty()) {
      if (used_ == bytes_.size() && !flush()) return false;
      const std::size_t n = std::min(bytes.size(), bytes_.size() - used_);
      std::memcpy(bytes_.data() + used_, bytes.data(), n);
      used_ += n;
      bytes.remove_prefix(n);
    }
    return true;
  }
  bool flush() {
    const std::size_t used = std::exchange(used_, 0);
    return used == 0 || put_(std::string_view(bytes_.data(), used));
  }
  // Whether bytes are more than fit: a listing's run of numbers, which goes
  // out as it is rather than copied.
  bool too_long(std::string_view bytes) const { return bytes.size() >= bytes_.size(); }

 private:
  Put put_;  // hands bytes to the system
  std::array<char, 4096> bytes_;
  std::size_t used_ = 0;
};

}  // namespace

template <class Emit>
bool FdOutput::convert(std::string_view windows1251, Emit&& emit) const {
  if (encoding_ == Encoding::other) return to_console_.convert(windows1251, emit);
  constexpr std::size_t kPart = 256;  // bytes converted at a time, each to at most 3
  std::array<char, 3 * kPart> utf8;
  while (!windows1251.empty()) {
    const std::string_view part = windows1251.substr(0, kPart);
    std::size_t length = 0;
    for (const char b : part)
      length += format::windows1251_to_utf8(static_cast<unsigned char>(b), utf8.data() + length);
    if (!emit(std::string_view(utf8.data(), length))) return false;
    windows1251.remove_prefix(part.size());
  }
  return true;
}

template <class Out>
bool FdOutput::add_text(Out& out, std::string_view bytes) {
  if (encoding_ == Encoding::as_is) return out.add(bytes);
  // ASCII as it is, the rest converted, a run of each at a time.
  const auto add = [&out](std::string_view piece) { return out.add(piece); };
  while (!bytes.empty()) {
    const std::string_view ascii = bytes.substr(0, ascii_prefix(bytes));
    if (out.too_long(ascii) ? !out.flush() || !put(ascii) : !out.add(ascii)) return false;
    bytes.remove_prefix(ascii.size());
    std::size_t other = 0;
    while (other < bytes.size() && (static_cast<unsigned char>(bytes[other]) & 0x80) != 0)
      ++other;
    if (other > 0 && !convert(bytes.substr(0, other), add)) return false;
    bytes.remove_prefix(other);
  }
  return true;
}

bool FdOutput::write(std::string_view bytes) {
  if (encoding_ == Encoding::as_is) return put(bytes);
  Gathered out([this](std::string_view piece) { return put(piece); });
  return add_text(out, bytes) && out.flush();
}

bool FdOutput::write_with_system(std::string_view before, std::string_view system,
                                 std::string_view after) {
  // The system's text is in the set the texts go out in already (LinuxHost::error_text).
  Gathered out([this](std::string_view piece) { return put(piece); });
  return add_text(out, before) && out.add(system) && add_text(out, after) && out.flush();
}

bool FdOutput::write_pieces(std::span<const std::string_view> pieces) {
  if (encoding_ == Encoding::as_is) return put(pieces);
  // A listing is all ASCII: its pieces go out together as they are.
  while (!pieces.empty()) {
    std::size_t ascii = 0;
    while (ascii < pieces.size() && ascii_prefix(pieces[ascii]) == pieces[ascii].size())
      ++ascii;
    if (!put(pieces.first(ascii))) return false;
    if (ascii == pieces.size()) break;
    if (!write(pieces[ascii])) return false;
    pieces = pieces.subspan(ascii + 1);
  }
  return true;
}

}  // namespace sweep::host
