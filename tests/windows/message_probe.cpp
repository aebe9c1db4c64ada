// Prints, one per line, the texts of the visible message boxes (dialog
// class windows) whose caption is the first argument, from another process
// of the same Wine session: "<caption>|<text of each static child>".
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  char out[2048] = {};
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
  return out;
}

std::wstring caption;

BOOL CALLBACK EachChild(HWND child, LPARAM line) {
  wchar_t cls[64] = {};
  GetClassNameW(child, cls, 64);
  if (lstrcmpiW(cls, L"Static") != 0) return TRUE;
  wchar_t text[1024] = {};
  GetWindowTextW(child, text, 1024);
  if (text[0] != L'\0') *reinterpret_cast<std::string*>(line) += "|" + Utf8(text);
  return TRUE;
}

BOOL CALLBACK EachTop(HWND hwnd, LPARAM) {
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  wchar_t title[256] = {};
  GetWindowTextW(hwnd, title, 256);
  if (!IsWindowVisible(hwnd) || lstrcmpW(cls, L"#32770") != 0 || caption != title) return TRUE;
  std::string line = Utf8(title);
  EnumChildWindows(hwnd, EachChild, reinterpret_cast<LPARAM>(&line));
  std::printf("%s\n", line.c_str());
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  caption = argv[1];
  EnumWindows(EachTop, 0);
  return 0;
}
