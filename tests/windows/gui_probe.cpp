// Looks at the running program's windows from another process of the same
// Wine session, through the system's own view of them:
//   gui_probe layout  the main dialog's rectangle, the work area, the base
//                     units of the dialog font, and every child window's id,
//                     rectangle (client coordinates) and text
//   gui_probe state   whether the main dialog and the About box are shown
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Found {
  HWND main = nullptr;
  HWND about = nullptr;
};

std::string Text(HWND hwnd) {
  wchar_t buffer[512] = {};
  GetWindowTextW(hwnd, buffer, 512);
  char utf8[2048] = {};
  WideCharToMultiByte(CP_UTF8, 0, buffer, -1, utf8, sizeof utf8, nullptr, nullptr);
  return utf8;
}

bool HasStatic(HWND dialog, const char* text) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (Text(child) == text) return true;
  }
  return false;
}

BOOL CALLBACK Visit(HWND hwnd, LPARAM param) {
  auto& found = *reinterpret_cast<Found*>(param);
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (std::wstring(cls) != L"#32770" || Text(hwnd) != "Brivanta") return TRUE;
  if (GetDlgItem(hwnd, 1007) != nullptr) found.main = hwnd;
  if (HasStatic(hwnd, "Version 3.7.0")) found.about = hwnd;
  return TRUE;
}

Found Find() {
  Found found;
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&found));
  return found;
}

INT_PTR CALLBACK QuietProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The base units the dialog manager gives a dialog in "MS Shell Dlg" 8 (the
// font of the program's templates), from a dialog of the probe's own: the
// units of another process's dialog cannot be asked for.
RECT DialogFontUnits() {
  struct alignas(4) {
    DLGTEMPLATE head;
    WORD menu = 0, cls = 0, title = 0, pointSize = 8;
    wchar_t face[13] = L"MS Shell Dlg";
  } tmpl{};
  tmpl.head.style = WS_POPUP | DS_SETFONT | DS_FIXEDSYS;
  tmpl.head.cx = 100;
  tmpl.head.cy = 100;
  RECT units{0, 0, 4, 8};
  HWND dialog = CreateDialogIndirectW(GetModuleHandleW(nullptr), &tmpl.head, nullptr, QuietProc);
  if (dialog != nullptr) {
    MapDialogRect(dialog, &units);
    DestroyWindow(dialog);
  }
  return units;
}

int Layout(HWND dialog) {
  RECT window{};
  GetWindowRect(dialog, &window);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const RECT units = DialogFontUnits();
  std::printf("window %ld %ld %ld %ld\n", window.left, window.top, window.right, window.bottom);
  std::printf("work %ld %ld %ld %ld\n", work.left, work.top, work.right, work.bottom);
  std::printf("units %ld %ld\n", units.right, units.bottom);
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    std::printf("control %d %ld %ld %ld %ld %s\n", GetDlgCtrlID(child), r.left, r.top, r.right, r.bottom,
                Text(child).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const Found found = Find();
  if (command == "layout") {
    if (found.main == nullptr) {
      std::printf("no main window\n");
      return 1;
    }
    return Layout(found.main);
  }
  if (command == "state") {
    std::printf("main %d about %d\n", found.main != nullptr && IsWindowVisible(found.main) ? 1 : 0,
                found.about != nullptr && IsWindowVisible(found.about) ? 1 : 0);
    return 0;
  }
  std::fprintf(stderr, "usage: gui_probe layout|state\n");
  return 2;
}
