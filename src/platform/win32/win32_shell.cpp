// Starting programs and opening pages through ShellExecuteW.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/win32/win32_services.h"
#include "platform/win32/win32_text.h"

namespace platform::win32 {
namespace {

// "http:", "mailto:" ...: a letter, then letters, digits, '+', '-' or '.',
// then ':'. One letter before the colon is a drive, not a scheme.
std::string_view SchemeOf(std::string_view file) {
  const std::size_t colon = file.find(':');
  if (colon == std::string_view::npos || colon < 2) return {};
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(file[0])) return {};
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = file[i];
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
  }
  return file.substr(0, colon);
}

bool IsWebScheme(std::string_view scheme) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::string folded(scheme);
  for (char& c : folded) c = lower(c);
  return folded == "http" || folded == "https";
}

// An empty text is passed as no text at all.
std::wstring WideOrEmpty(std::string_view text) { return Widen(text); }
const wchar_t* OrNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

class Win32Shell final : public Shell {
 public:
  std::intptr_t Execute(std::string_view verb, std::string_view file, std::string_view parameters,
                        std::string_view directory, ShowCommand show) override {
    // Addresses come from stored preferences that other programs may write:
    // only web pages are opened, as on every other system the program runs.
    const std::string_view scheme = SchemeOf(file);
    if (!scheme.empty() && !IsWebScheme(scheme)) return kShellAccessDenied;
    const std::wstring wverb = WideOrEmpty(verb);
    const std::wstring wfile = WideOrEmpty(file);
    const std::wstring wparams = scheme.empty() ? WideOrEmpty(parameters) : std::wstring();
    const std::wstring wdir = WideOrEmpty(directory);
    HINSTANCE result = ::ShellExecuteW(nullptr, OrNull(wverb), wfile.c_str(), OrNull(wparams), OrNull(wdir),
                                       static_cast<int>(show));
    return reinterpret_cast<std::intptr_t>(result);
  }
};

}  // namespace

std::unique_ptr<Shell> MakeWin32Shell() { return std::make_unique<Win32Shell>(); }

}  // namespace platform::win32
