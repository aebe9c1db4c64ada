// Profile files through the system's private-profile functions, so the
// file is read and written exactly as every other Windows program does it.
// Paths, names and values cross as UTF-16.
#include <windows.h>

#include <vector>

#include "platform/profile.h"
#include "platform/profile_text.h"
#include "platform/win32/win32_text.h"

namespace platform::profile {
namespace {

// The value as the system reads it with `fallback` as the default; the
// buffer grows until the value fits.
std::wstring Read(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                  const wchar_t* fallback) {
  std::vector<wchar_t> buffer(512);
  for (;;) {
    const DWORD n = ::GetPrivateProfileStringW(section.c_str(), key.c_str(), fallback, buffer.data(),
                                               static_cast<DWORD>(buffer.size()), path.c_str());
    if (n + 1 < buffer.size() || buffer.size() >= (1u << 20)) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 4);
  }
}

}  // namespace

std::optional<std::string> ReadValue(const std::string& path, std::string_view section,
                                     std::string_view key) {
  if (path.empty() || section.empty() || key.empty()) return std::nullopt;
  const std::wstring wpath = win32::Widen(path);
  const std::wstring wsection = win32::Widen(section);
  const std::wstring wkey = win32::Widen(key);
  // The functions tell a missing key only by handing back the default: a
  // key is absent when two different defaults both come back.
  const std::wstring first = Read(wpath, wsection, wkey, L"\x01");
  if (first == L"\x01" && Read(wpath, wsection, wkey, L"\x02") == L"\x02") return std::nullopt;
  return win32::Narrow(first);
}

bool WriteString(const std::string& path, std::string_view section, std::string_view key,
                 std::string_view value) {
  if (path.empty()) return false;
  if (!profile_text::IsValidSectionName(section) || !profile_text::IsValidKeyName(key) ||
      !profile_text::IsValidValue(value)) {
    return false;
  }
  const std::wstring wpath = win32::Widen(path);
  // Windows refuses to write a read-only file; a process with the rights to
  // override that (Wine run as root) must still leave it alone.
  const DWORD attributes = ::GetFileAttributesW(wpath.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
  return ::WritePrivateProfileStringW(win32::Widen(section).c_str(), win32::Widen(key).c_str(),
                                      win32::Widen(value).c_str(), wpath.c_str()) != FALSE;
}

}  // namespace platform::profile
