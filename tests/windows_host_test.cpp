// The Windows host's words for a failure: the system's text, or none where the
// system has no text for its code.

#include <windows.h>

#include <gtest/gtest.h>

#include "host/windows_host.hpp"

namespace sweep::host {
namespace {

TEST(WindowsHost, AFailureTheSystemHasNoTextForHasNoReason) {
  WindowsHost host;
  // Codes with bit 29 set are an application's own: the system has no text for any.
  for (const DWORD code : {DWORD{0x20000000}, DWORD{0x2000ABCD}}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(host.error_text(static_cast<int>(code)), "");
  }
  // A code it has text for is named, on one line, without its closing full stop.
  const std::string full = host.error_text(ERROR_HANDLE_DISK_FULL);
  EXPECT_FALSE(full.empty());
  EXPECT_EQ(full.find_first_of("\r\n"), std::string::npos) << full;
  EXPECT_NE(full.back(), '.') << full;
}

}  // namespace
}  // namespace sweep::host
