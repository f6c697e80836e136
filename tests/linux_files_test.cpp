// The Linux host's file written whole or not at all: every byte, with the mode
// a new file gets, in the path's place once committed, and the path as it was
// otherwise; each failure with the system's reason; no file left by a limit or
// a signal that ends the process, with the progress line on screen or not.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/linux_host.hpp"
#include "sanitizers.hpp"

namespace sweep::host {
namespace {

using namespace std::chrono_literals;

// A new folder, removed with what is in it.
class Folder {
 public:
  Folder() {
    const char* tmp = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe)
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/whole_file_test.XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored_);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The names in it.
  std::set<std::string> names() const {
    std::set<std::string> found;
    DIR* dir = opendir(path_.c_str());
    if (dir == nullptr) return {"(not readable)"};
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") found.insert(name);
    }
    closedir(dir);
    return found;
  }

 private:
  std::string path_;
  std::error_code ignored_;
};

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every byte value, and more than a write takes at a time on some systems.
std::string some_bytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i)
    bytes += static_cast<char>(i);
  bytes += std::string(3 << 20, 'y');
  bytes += "\n</svg>\n";
  return bytes;
}

TEST(WholeFile, CommitPutsEveryByteInThePathsPlaceWithTheUmasksMode) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    for (const bool existed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "umask " << std::oct << mask << ", existed " << existed);
      const Folder folder;
      ASSERT_FALSE(folder.path().empty());
      const std::string path = folder / "picture.svg";
      if (existed) put(path, "old");
      const mode_t before = umask(mask);
      LinuxHost host;
      int failure = -1;
      io::Output* const out = host.create_whole_file(path.c_str(), failure);
      umask(before);
      ASSERT_NE(out, nullptr) << failure;
      const std::string bytes = some_bytes();
      ASSERT_TRUE(out->write(bytes.substr(0, 100)));
      ASSERT_TRUE(out->write(bytes.substr(100)));
      // Until the commit the path is as it was, the new file beside it.
      EXPECT_EQ(folder.names().size(), existed ? 2U : 1U);
      if (existed) {
        EXPECT_EQ(contents(path), "old");
      }
      ASSERT_TRUE(host.commit_whole_file(failure)) << failure;
      EXPECT_EQ(folder.names(), std::set<std::string>{"picture.svg"});
      EXPECT_TRUE(contents(path) == bytes);
      struct stat made {};
      ASSERT_EQ(stat(path.c_str(), &made), 0);
      EXPECT_EQ(made.st_mode & 0777, 0666 & ~mask);
    }
  }
}

TEST(WholeFile, DiscardLeavesThePathAsItWas) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed);
    const Folder folder;
    const std::string path = folder / "picture.svg";
    if (existed) put(path, "old");
    LinuxHost host;
    int failure = 0;
    io::Output* const out = host.create_whole_file(path.c_str(), failure);
    ASSERT_NE(out, nullptr) << failure;
    ASSERT_TRUE(out->write("<svg/>"));
    host.discard_whole_file();
    EXPECT_EQ(folder.names(),
              existed ? std::set<std::string>{"picture.svg"} : std::set<std::string>{});
    if (existed) {
      EXPECT_EQ(contents(path), "old");
    }
    // The host makes another afterwards.
    ASSERT_NE(host.create_whole_file(path.c_str(), failure), nullptr);
    EXPECT_TRUE(host.commit_whole_file(failure));
    EXPECT_EQ(contents(path), "");
  }
}

// A link stays a link: the file it names is replaced, beside which the new
// file is made. A path that names a device or a pipe (/dev/null, a FIFO, what
// /dev/stdout leads to) is written as it is, never renamed over.
TEST(WholeFile, ALinkIsFollowedAndADeviceOrAPipeWrittenAsItIs) {
  const Folder folder, elsewhere;
  const std::string target = elsewhere / "real.svg", link = folder / "link.svg";
  put(target, "old");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  LinuxHost host;
  int failure = 0;
  io::Output* out = host.create_whole_file(link.c_str(), failure);
  ASSERT_NE(out, nullptr) << failure;
  EXPECT_EQ(elsewhere.names().size(), 2U);  // the new file beside the target
  ASSERT_TRUE(out->write("<svg/>"));
  ASSERT_TRUE(host.commit_whole_file(failure)) << failure;
  struct stat there {};
  ASSERT_EQ(lstat(link.c_str(), &there), 0);
  EXPECT_TRUE(S_ISLNK(there.st_mode));
  EXPECT_EQ(contents(target), "<svg/>");
  EXPECT_EQ(elsewhere.names(), std::set<std::string>{"real.svg"});

  // A pipe: its reader gets the bytes, and the pipe stays one.
  const std::string fifo = folder / "pipe.svg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  out = host.create_whole_file(fifo.c_str(), failure);
  ASSERT_NE(out, nullptr) << failure;
  ASSERT_TRUE(out->write("<svg/>"));
  ASSERT_TRUE(host.commit_whole_file(failure)) << failure;
  char got[16] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 6);
  EXPECT_EQ(std::string(got), "<svg/>");
  close(reader);
  ASSERT_EQ(stat(fifo.c_str(), &there), 0);
  EXPECT_TRUE(S_ISFIFO(there.st_mode));

  // /dev/null, through a link to it: both stay what they were.
  const std::string to_null = folder / "null.svg";
  ASSERT_EQ(symlink("/dev/null", to_null.c_str()), 0);
  for (const std::string& device : {std::string("/dev/null"), to_null}) {
    out = host.create_whole_file(device.c_str(), failure);
    ASSERT_NE(out, nullptr) << failure;
    ASSERT_TRUE(out->write("<svg/>"));
    host.discard_whole_file();
    ASSERT_EQ(stat("/dev/null", &there), 0);
    EXPECT_TRUE(S_ISCHR(there.st_mode));
  }
  ASSERT_EQ(lstat(to_null.c_str(), &there), 0);
  EXPECT_TRUE(S_ISLNK(there.st_mode));
  EXPECT_EQ(folder.names(), (std::set<std::string>{"link.svg", "null.svg", "pipe.svg"}));
}

TEST(WholeFile, CyrillicAndLongNamesAreWrittenAsTheyAre) {
  const Folder folder;
  for (const std::string& name :
       {std::string("рисунок решения.svg"), std::string(250, 'n'), std::string(255, 'x')}) {
    SCOPED_TRACE(name);
    LinuxHost host;
    int failure = 0;
    io::Output* const out = host.create_whole_file((folder / name).c_str(), failure);
    ASSERT_NE(out, nullptr) << failure;
    ASSERT_TRUE(out->write(name));
    ASSERT_TRUE(host.commit_whole_file(failure)) << failure;
    EXPECT_EQ(contents(folder / name), name);
  }
  EXPECT_EQ(folder.names().size(), 3U);
}

TEST(WholeFile, APathThatCannotBeWrittenFailsWithTheSystemsReason) {
  const Folder folder;
  ASSERT_EQ(mkdir((folder / "folder").c_str(), 0777), 0);
  put(folder / "plain", "x");
  struct Case {
    std::string path;
    int failure;
  };
  const std::vector<Case> cases{
      {folder / "missing/picture.svg", ENOENT},
      {folder / "folder", EISDIR},
      {folder / "folder/", EISDIR},
      {folder / "plain/picture.svg", ENOTDIR},
      {folder / std::string(256, 'n'), ENAMETOOLONG},
      {folder.path() + std::string(5000, '/') + "p.svg", ENAMETOOLONG},
      {"", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 300));
    LinuxHost host;
    int failure = 0;
    EXPECT_EQ(host.create_whole_file(c.path.c_str(), failure), nullptr);
    EXPECT_EQ(failure, c.failure) << failure;
    EXPECT_EQ(folder.names(), (std::set<std::string>{"folder", "plain"}));
  }
}

TEST(WholeFile, ACommitThatCannotRenameFailsAndLeavesNoFile) {
  const Folder folder;
  const std::string path = folder / "picture.svg";
  LinuxHost host;
  int failure = 0;
  io::Output* const out = host.create_whole_file(path.c_str(), failure);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->write("<svg/>"));
  // Made a directory with something in it meanwhile: rename refuses.
  ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
  put(path + "/inside", "x");
  EXPECT_FALSE(host.commit_whole_file(failure));
  EXPECT_TRUE(failure == EISDIR || failure == ENOTEMPTY || failure == EEXIST) << failure;
  EXPECT_EQ(folder.names(), std::set<std::string>{"picture.svg"});
}

// Under ThreadSanitizer, whose own thread may hold its locks at a fork, a child
// that then allocates can hang: the tests that run code in a forked child
// (single-threaded, with nothing for it to check) skip there.
using testing::kThreadSanitized;

// A child process that runs `body` and ends with its status, killed when the
// test is done with it; ready() once it has written a byte on its pipe.
class Child {
 public:
  template <class Body>
  explicit Child(Body body) {
    int ends[2];
    if (pipe(ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ends[0]);
      _exit(body(ends[1]));
    }
    close(ends[1]);
    ready_ = ends[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (ready_ >= 0) close(ready_);
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Whether the child said it is ready within a while.
  bool ready() const {
    pollfd p{ready_, POLLIN, 0};
    char byte = 0;
    return poll(&p, 1, 20000) == 1 && read(ready_, &byte, 1) == 1;
  }
  // The wait status, once it has ended within a while.
  std::optional<int> status() {
    for (int i = 0; i < 2000 && !status_; ++i) {
      int s = 0;
      if (waitpid(pid_, &s, WNOHANG) == pid_) {
        status_ = s;
      } else {
        std::this_thread::sleep_for(10ms);
      }
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int ready_ = -1;
  std::optional<int> status_;
};

void say_ready(int fd) {
  const char byte = 1;
  while (write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

TEST(WholeFile, AWriteBeyondTheFileSizeLimitFailsAndLeavesNoFile) {
  if (kThreadSanitized) GTEST_SKIP() << "code run in a forked child under ThreadSanitizer";
  for (const bool ignored : {true, false}) {
    SCOPED_TRACE(ignored);
    const Folder folder;
    const std::string path = folder / "picture.svg";
    put(path, "old");
    Child child([&](int) {
      const rlimit limit{1 << 16, 1 << 16};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
      if (ignored) signal(SIGXFSZ, SIG_IGN);
      LinuxHost host;
      int failure = 0;
      io::Output* const out = host.create_whole_file(path.c_str(), failure);
      if (out == nullptr) return 11;
      if (out->write(std::string(1 << 17, 'y'))) return 12;
      if (out->failure() != EFBIG) return 13;
      if (host.commit_whole_file(failure) || failure != EFBIG) return 14;
      return 0;
    });
    ASSERT_TRUE(child.started());
    const std::optional<int> status = child.status();
    ASSERT_TRUE(status);
    if (ignored) {
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGXFSZ) << *status;
    }
    EXPECT_EQ(folder.names(), std::set<std::string>{"picture.svg"});
    EXPECT_EQ(contents(path), "old");
  }
}

// A child that makes the file, writes part of it and waits, to be ended by a
// signal; with a terminal, on a terminal of its own with the progress line on
// screen (shown before the file is made, or after) or erased again.
enum class Line { none, before, after, erased };

struct Ended {
  int status;
  std::string screen;  // what the terminal was sent
};

std::optional<Ended> end_by_signal(const Folder& folder, int sig, Line line) {
  const std::string path = folder / "picture.svg";
  int master = -1;
  std::string slave;
  if (line != Line::none) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return std::nullopt;
    slave = ptsname(master);  // NOLINT(concurrency-mt-unsafe): one thread
  }
  Child child([&](int ready) {
    if (line != Line::none) {
      setsid();
      const int terminal = open(slave.c_str(), O_RDWR);  // the session's terminal
      const int null = open("/dev/null", O_WRONLY);
      if (terminal < 0 || null < 0 || dup2(terminal, 2) < 0 || dup2(null, 1) < 0) return 20;
    }
    LinuxHost host;
    ProgressLine* const shown = line == Line::none ? nullptr : host.progress_line();
    if (line != Line::none && shown == nullptr) return 21;
    if (line == Line::before && !shown->show("12%")) return 22;
    int failure = 0;
    io::Output* const out = host.create_whole_file(path.c_str(), failure);
    if (out == nullptr || !out->write("<svg>")) return 23;
    if ((line == Line::after || line == Line::erased) && !shown->show("12%")) return 22;
    if (line == Line::erased && !shown->erase()) return 24;
    say_ready(ready);
    for (;;)
      pause();
  });
  if (!child.started() || !child.ready()) return std::nullopt;
  kill(child.pid(), sig);
  const std::optional<int> status = child.status();
  if (!status) return std::nullopt;
  Ended ended{*status, {}};
  if (master >= 0) {
    char bytes[256];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 0) == 1) {
      const ssize_t n = read(master, bytes, sizeof bytes);
      if (n <= 0) break;
      ended.screen.append(bytes, static_cast<std::size_t>(n));
    }
    close(master);
  }
  return ended;
}

TEST(WholeFile, ASignalThatEndsTheProcessRemovesTheNewFileFirst) {
  if (kThreadSanitized) GTEST_SKIP() << "code run in a forked child under ThreadSanitizer";
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    for (const Line line : {Line::none, Line::before, Line::after, Line::erased}) {
      // No line is shown where standard output is a pipe, which SIGPIPE is about.
      if (sig == SIGPIPE && line != Line::none) continue;
      SCOPED_TRACE(::testing::Message() << strsignal(sig) << ", line " << static_cast<int>(line));
      const Folder folder;
      put(folder / "picture.svg", "old");
      const std::optional<Ended> ended = end_by_signal(folder, sig, line);
      ASSERT_TRUE(ended);
      EXPECT_TRUE(WIFSIGNALED(ended->status) && WTERMSIG(ended->status) == sig) << ended->status;
      EXPECT_EQ(folder.names(), std::set<std::string>{"picture.svg"});
      EXPECT_EQ(contents(folder / "picture.svg"), "old");
      // The line erased, by the signal or before it.
      if (line != Line::none) {
        EXPECT_NE(ended->screen.find("\r12%\r   \r"), std::string::npos);
      }
    }
  }
}

TEST(WholeFile, ASignalIgnoredStaysIgnoredAndTheActionsAreGivenBackAfterTheCommit) {
  if (kThreadSanitized) GTEST_SKIP() << "code run in a forked child under ThreadSanitizer";
  const Folder folder;
  const std::string path = folder / "picture.svg";
  Child child([&](int ready) {
    signal(SIGHUP, SIG_IGN);
    LinuxHost host;
    int failure = 0;
    io::Output* const out = host.create_whole_file(path.c_str(), failure);
    if (out == nullptr || !out->write("<svg/>")) return 30;
    raise(SIGHUP);
    if (!host.commit_whole_file(failure)) return 31;
    say_ready(ready);
    for (;;)
      pause();
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.ready());
  kill(child.pid(), SIGTERM);
  const std::optional<int> status = child.status();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  EXPECT_EQ(contents(path), "<svg/>");
  EXPECT_EQ(folder.names(), std::set<std::string>{"picture.svg"});
}

}  // namespace
}  // namespace sweep::host
