#pragma once

// The console window of a Windows host and its character sets: the console
// behind a descriptor, the Windows-1251 bytes of the texts shown on it as the
// characters they stand for, and the wide characters that it and the system
// give as UTF-8, from which a quote is made.

#include <string>
#include <string_view>

namespace sweep::host {

// The console behind a descriptor of the C runtime (a HANDLE), or nothing when
// the descriptor goes to a file or a pipe.
void* console_of(int fd);

// Windows-1251 bytes written on a console window, as the characters they stand
// for, whatever its code page. False when a write failed: GetLastError says why.
bool write_console(void* console, std::string_view windows1251);

// wide in UTF-8, into utf8 (which keeps its room from one call to the next).
void to_utf8(std::wstring_view wide, std::string& utf8);

}  // namespace sweep::host
