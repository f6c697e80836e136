#include "host/linux_streams.hpp"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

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

namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && may_retry(fd, POLLOUT)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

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

}  // namespace

std::ptrdiff_t FdInput::read(std::span<char> into) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, into.data(), into.size());
    if (n >= 0) return n;
    if (!may_retry(STDIN_FILENO, POLLIN)) return -1;
  }
}

void FdOutput::convert_to(const char* charset) {
  const std::string target = std::string(charset) + "//TRANSLIT";
  to_console_ = Conversion(target.c_str(), "CP1251");
}

bool FdOutput::write(std::string_view bytes) {
  if (!to_console_) return write_all(fd_, bytes);
  return to_console_.convert(bytes,
                             [this](std::string_view piece) { return write_all(fd_, piece); });
}

bool FdOutput::write_pieces(std::span<const std::string_view> pieces) {
  if (!to_console_) return write_all(fd_, pieces);
  return io::Output::write_pieces(pieces);
}

}  // namespace sweep::host
