// The executable's path and the working folder, through the W functions so
// that folders with any characters work.
#include <windows.h>

#include <vector>

#include "platform/module.h"
#include "platform/win32/win32_text.h"

namespace platform {

std::string ModuleFileName() {
  // The call cuts the path silently when the buffer is too small: grow it
  // until the whole path fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return win32::Narrow(std::wstring_view(buffer.data(), n));
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

char PathSeparator() { return '\\'; }

std::string CurrentDirectory() {
  const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return {};
  std::vector<wchar_t> buffer(needed);
  const DWORD n = ::GetCurrentDirectoryW(needed, buffer.data());
  if (n == 0 || n >= needed) return {};
  return win32::Narrow(std::wstring_view(buffer.data(), n));
}

}  // namespace platform
