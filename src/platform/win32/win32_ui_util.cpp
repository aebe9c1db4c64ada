/*
 * Converts window text into UTF-8 strings and converts between the program's Rect and the Win32
 * RECT. Both rectangles keep left, top, right and bottom in that order.
 */
#include "platform/win32/win32_ui_backend.h"

namespace platform::win32ui {

std::string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return Narrow(text);
}

Rect ToRect(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }
RECT ToRECT(Rect r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace platform::win32ui
