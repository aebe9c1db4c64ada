// UTF-8 (the program's text) to UTF-16 (the Win32 W functions) and back, at
// the edge of the Windows backends.
#pragma once
#include <string>
#include <string_view>

namespace platform::win32 {

// Invalid UTF-8 bytes become U+FFFD.
std::wstring Widen(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Narrow(std::wstring_view utf16);
// Text in the system's ANSI code page (the A functions' tables) to UTF-8.
std::string NarrowFromAnsi(std::string_view ansi);

}  // namespace platform::win32
