// The Windows host's words for a failure: the system's text, or none where the
// system has no text for its code. Its file written whole or not at all.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "host/windows_files.hpp"
#include "host/windows_host.hpp"

namespace sweep::host {
namespace {

TEST(WindowsHost, AFailureTheSystemHasNoTextForHasNoReason) {
  WindowsHost host;
  // Codes with bit 29 set are an application's own: the system has no text for any.
  for (const DWORD code : {DWORD{0x20000000}, DWORD{0x2000ABCD}}) {
    // Both codes are below 0x80000000, so the cast to int further down keeps their value.
    SCOPED_TRACE(code);
    EXPECT_EQ(host.error_text(static_cast<int>(code)), "");
  }
  // A code it has text for is named, on one line, without its closing full stop.
  const std::string full = host.error_text(ERROR_HANDLE_DISK_FULL);
  EXPECT_FALSE(full.empty());
  EXPECT_EQ(full.find_first_of("\r\n"), std::string::npos) << full;
  EXPECT_NE(full.back(), '.') << full;
}

// A new folder under the system's temporary one, removed with its files.
class Folder {
 public:
  // Tries up to 1000 names made of the process id and a counter. CreateDirectoryW fails on a name
  // that exists, so a folder left by an earlier process with the same id is passed over, not
  // reused.
  Folder() {
    std::array<wchar_t, MAX_PATH + 1> temp{};
    GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    for (unsigned i = 0; i < 1000 && path_.empty(); ++i) {
      // GetTempPathW gives a path that ends in a backslash, so the name is joined on without one.
      std::wstring name = std::wstring(temp.data()) + L"whole_file_test." +
                          std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(i);
      if (CreateDirectoryW(name.c_str(), nullptr)) path_ = name;
    }
  }
  // The destructor removes the folder from disk, so a copy would remove it a second time, perhaps
  // while the other is still in use.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    // names() has read the whole list and closed its search before the first deletion, so no open
    // search handle holds the folder.
    for (const std::wstring& name : names()) {
      const std::wstring full = path_ + L"\\" + name;
      // DeleteFileW refuses a directory, which then goes to RemoveDirectoryW; that takes only an
      // empty one, so a test may leave subfolders but nothing inside them.
      if (!DeleteFileW(full.c_str())) RemoveDirectoryW(full.c_str());
    }
    RemoveDirectoryW(path_.c_str());
  }
  const std::wstring& path() const { return path_; }
  // The names directly inside the folder, as a set, so that tests compare them whatever order the
  // system lists them in. A failed search gives the same empty set as an empty folder.
  std::set<std::wstring> names() const {
    std::set<std::wstring> found;
    WIN32_FIND_DATAW entry{};
    HANDLE const search = FindFirstFileW((path_ + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    // FindFirstFileW has already filled in the first entry, so it is handled before the next is
    // asked for.
    do {
      const std::wstring name = entry.cFileName;
      if (name != L"." && name != L"..") found.insert(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
  }

 private:
  std::wstring path_;
};

std::string utf8(const std::wstring& wide) {
  // A UTF-16 unit needs at most three bytes in UTF-8, so four for each always suffice. The extra
  // one keeps the buffer from being empty: given size 0, WideCharToMultiByte would only report the
  // length needed.
  std::string bytes(wide.size() * 4 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                    bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
  bytes.resize(static_cast<std::size_t>(std::max(n, 0)));
  return bytes;
}

std::string contents(const std::wstring& path) {
  HANDLE const file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file that can't be opened reads as "(none)", which keeps it apart from an empty one, read as
  // "".
  if (file == INVALID_HANDLE_VALUE) return "(none)";
  std::string bytes;
  std::array<char, 65536> chunk;
  DWORD got = 0;
  // At the end of a file ReadFile succeeds with 0 bytes, so the count must be tested as well as
  // the result.
  while (ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) && got > 0)
    bytes.append(chunk.data(), got);
  CloseHandle(file);
  return bytes;
}

void put(const std::wstring& path, const std::string& bytes) {
  // The handle shares nothing, so until it is closed below no one else can open the file.
  HANDLE const file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// A host that takes its arguments as UTF-8, from the wide command line.
struct Utf8Host {
  Utf8Host() { host.arguments({}); }
  WindowsHost host;
};

TEST(WindowsWholeFile, CommitPutsEveryByteInThePathsPlaceAndDiscardLeavesItAsItWas) {
  std::string bytes;
  // Each byte value once, zero and both line-end characters included, so a write that stops at a
  // zero or translates line ends shows up.
  for (int i = 0; i < 256; ++i)
    bytes += static_cast<char>(i);
  bytes += std::string(3 << 20, 'y') + "\n</svg>\n";  // "\n" as it is: no text mode
  for (const std::wstring& name :
       {std::wstring(L"picture.svg"),
        std::wstring(L"\u0440\u0438\u0441\u0443\u043d\u043e\u043a "
                     L"\u0440\u0435\u0448\u0435\u043d\u0438\u044f.svg")}) {
    for (const bool existed : {false, true}) {
      SCOPED_TRACE(utf8(name) + (existed ? ", existed" : ""));
      // A new folder for each case, so the counts of names below are exact. It is declared before
      // the host and so destroyed after it.
      const Folder folder;
      ASSERT_FALSE(folder.path().empty());
      const std::wstring path = folder.path() + L"\\" + name;
      if (existed) put(path, "old");
      Utf8Host made;
      int failure = 0;
      io::Output* out = made.host.create_whole_file(utf8(path).c_str(), failure);
      ASSERT_NE(out, nullptr) << failure;
      // Two writes of unequal size, 100 bytes and then the rest: the second must follow the first,
      // not replace it.
      ASSERT_TRUE(out->write(bytes.substr(0, 100)));
      ASSERT_TRUE(out->write(bytes.substr(100)));
      // Until the commit the new bytes are in a file of their own: alone in the folder, or beside
      // the old one, which makes two.
      EXPECT_EQ(folder.names().size(), existed ? 2U : 1U);
      if (existed) {
        EXPECT_EQ(contents(path), "old");
      }
      ASSERT_TRUE(made.host.commit_whole_file(failure)) << failure;
      EXPECT_EQ(folder.names(), std::set<std::wstring>{name});
      // Compared inside EXPECT_TRUE, so that a mismatch doesn't print over three million bytes.
      EXPECT_TRUE(contents(path) == bytes);

      // The same host starts a second file after its commit; by now the path exists in both cases,
      // so the discard must leave the committed bytes.
      out = made.host.create_whole_file(utf8(path).c_str(), failure);
      ASSERT_NE(out, nullptr) << failure;
      ASSERT_TRUE(out->write("<svg/>"));
      made.host.discard_whole_file();
      EXPECT_EQ(folder.names(), std::set<std::wstring>{name});
      EXPECT_TRUE(contents(path) == bytes);
    }
  }
}

TEST(WindowsWholeFile, APathThatCannotBeWrittenFailsWithTheSystemsReason) {
  const Folder folder;
  const std::wstring inside = folder.path() + L"\\folder";
  ASSERT_TRUE(CreateDirectoryW(inside.c_str(), nullptr));
  struct Case {
    std::wstring path;
    int failure;
  };
  // In turn: a parent folder that doesn't exist, a path that is itself a folder, and that folder
  // with a closing backslash.
  const std::vector<Case> cases{
      {folder.path() + L"\\missing\\picture.svg", ERROR_PATH_NOT_FOUND},
      {inside, ERROR_ACCESS_DENIED},
      {inside + L"\\", ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.path));
    Utf8Host made;
    int failure = 0;
    EXPECT_EQ(made.host.create_whole_file(utf8(c.path).c_str(), failure), nullptr);
    EXPECT_EQ(failure, c.failure);
    // A refused path leaves nothing behind: only the subfolder made above is there.
    EXPECT_EQ(folder.names(), std::set<std::wstring>{L"folder"});
  }
}

// The device NUL, in a folder or alone, is written as it is: no new file
// beside it, none put in its place.
TEST(WindowsWholeFile, ADeviceIsWrittenAsItIs) {
  const Folder folder;
  for (const std::wstring& path : {std::wstring(L"NUL"), folder.path() + L"\\NUL"}) {
    SCOPED_TRACE(utf8(path));
    Utf8Host made;
    int failure = 0;
    io::Output* const out = made.host.create_whole_file(utf8(path).c_str(), failure);
    ASSERT_NE(out, nullptr) << failure;
    EXPECT_TRUE(folder.names().empty());
    ASSERT_TRUE(out->write("<svg/>"));
    // The commit must succeed although there is no file to put in place.
    EXPECT_TRUE(made.host.commit_whole_file(failure)) << failure;
    EXPECT_TRUE(folder.names().empty());
  }
}

TEST(WindowsWholeFile, AFileEndedByTheControlHandlerIsNeverCommitted) {
  const Folder folder;
  const std::wstring path = folder.path() + L"\\picture.svg";
  put(path, "old");
  // WholeFile is used directly here, with a wide path, since the test itself has to call end()
  // between the write and the commit.
  WholeFile file;
  int failure = 0;
  io::Output* const out = file.create(path, failure);
  ASSERT_NE(out, nullptr) << failure;
  ASSERT_TRUE(out->write("<svg>"));
  file.end();  // as Ctrl+C does
  EXPECT_FALSE(file.commit(failure));
  // It was 0 before the create, so a refused commit must come with a reason.
  EXPECT_NE(failure, 0);
  EXPECT_EQ(folder.names(), std::set<std::wstring>{L"picture.svg"});
  EXPECT_EQ(contents(path), "old");
}

}  // namespace
}  // namespace sweep::host
