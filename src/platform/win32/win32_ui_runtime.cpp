// Bringing the Win32 UI up, and the backend's services that need no window
// of their own: message boxes, popup menus, the cursor, the foreground.
#include <map>

#include "platform/services.h"
#include "platform/toolkit.h"
#include "platform/win32/win32_ui_backend.h"

#include <commctrl.h>

namespace platform {
namespace win32ui {

namespace {
constexpr int kProgramIconId = 128;
constexpr const wchar_t* kWindowClass = L"BrivantaWindow";

LRESULT CALLBACK HiddenTopLevelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

constexpr const wchar_t* kHiddenClass = L"BrivantaHidden";
}  // namespace

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }
const wchar_t* WindowClassName() { return kWindowClass; }

HICON ProgramIcon(int size) {
  static std::map<int, HICON> icons;
  if (auto it = icons.find(size); it != icons.end()) return it->second;
  auto icon = static_cast<HICON>(
      LoadImageW(Instance(), MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
  if (icon == nullptr) icon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
  icons[size] = icon;
  return icon;
}

HWND CreateHiddenTopLevel(const wchar_t* title) {
  return CreateWindowExW(0, kHiddenClass, title, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, nullptr, nullptr, Instance(), nullptr);
}

namespace {

bool Register(const WNDCLASSEXW& cls) {
  // A second start of the toolkit in one process (tests) finds it there.
  return RegisterClassExW(&cls) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool RegisterClasses() {
  WNDCLASSEXW own{};
  own.cbSize = sizeof own;
  own.lpfnWndProc = OwnWindowProc;
  own.hInstance = Instance();
  own.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  own.lpszClassName = kWindowClass;
  // A private class with no style, cursor, background or icon for windows
  // that are never shown.
  WNDCLASSEXW hidden{};
  hidden.cbSize = sizeof hidden;
  hidden.lpfnWndProc = HiddenTopLevelProc;
  hidden.hInstance = Instance();
  hidden.lpszClassName = kHiddenClass;
  return Register(own) && Register(hidden);
}

}  // namespace

int Win32Backend::MessageBox(std::string_view text, std::string_view caption, ui::MessageBoxIcon icon) {
  UINT type = MB_OK;
  if (icon == ui::MessageBoxIcon::Stop) type |= MB_ICONSTOP;
  if (icon == ui::MessageBoxIcon::Information) type |= MB_ICONINFORMATION;
  // Owned by the window the user works with, so it stays above it.
  const int answer = MessageBoxW(GetActiveWindow(), Widen(text).c_str(), Widen(caption).c_str(), type);
  return answer == 0 ? kIdOk : answer;
}

HMENU BuildMenu(const ui::Menu& source) {
  HMENU menu = CreatePopupMenu();
  for (int i = 0; i < source.GetMenuItemCount(); ++i) {
    const ui::Menu::Item* item = source.ItemAt(i);
    if (item->separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const std::wstring text = Widen(item->text);
    if (item->popup) {
      AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(BuildMenu(*item->popup)), text.c_str());
      continue;
    }
    UINT flags = MF_STRING;
    if (item->checked) flags |= MF_CHECKED;
    if (!item->enabled) flags |= MF_GRAYED;
    AppendMenuW(menu, flags, item->id, text.c_str());
  }
  return menu;
}

void Win32Backend::TrackPopupMenu(ui::Menu& menu, Point at, ui::Window& owner) {
  // The owner brings the items up to date (check marks) before it opens.
  owner.SendMessage(msg::kInitMenuPopup, reinterpret_cast<WParam>(&menu), 0);
  HWND hwnd = HwndOf(owner);
  HWND helper = nullptr;
  if (hwnd == nullptr) hwnd = helper = CreateHiddenTopLevel(L"");
  HMENU popup = BuildMenu(menu);
  // The menu closes on a click elsewhere only while its owner is the
  // foreground window; the message after it lets the menu go away for good
  // when it was left without a choice.
  ::SetForegroundWindow(hwnd);
  const UINT chosen = static_cast<UINT>(
      ::TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr));
  PostMessageW(hwnd, WM_NULL, 0, 0);
  DestroyMenu(popup);
  if (helper != nullptr) DestroyWindow(helper);
  if (chosen != 0) owner.SendMessage(msg::kCommand, MakeWParam(chosen, 0), 0);
}

Point Win32Backend::GetCursorPos() const {
  POINT p{};
  ::GetCursorPos(&p);
  return Point{p.x, p.y};
}

void Win32Backend::SetForegroundWindow(ui::Window& window) {
  if (HWND hwnd = HwndOf(window)) ::SetForegroundWindow(hwnd);
}

void Win32Backend::ApplyStyleSheet(const std::string& /*sheet*/) {
  // Style sheets are the Linux toolkit's skin; on Windows the skin component
  // paints the windows itself, and without it the system look stays.
}

HWND HwndOf(const ui::Window& window) {
  auto* host = dynamic_cast<HwndHost*>(window.Host());
  return host != nullptr ? host->Hwnd() : nullptr;
}

}  // namespace win32ui

int RunWithToolkit(int /*argc*/, char** /*argv*/, const std::function<int()>& body) {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  if (!win32ui::RegisterClasses()) {
    MessageBoxW(nullptr, L"Cannot register the program's window classes.", L"Brivanta", MB_OK | MB_ICONSTOP);
    return 1;
  }
  win32ui::Win32Backend backend;
  ScopedService<ui::Backend> installed(backend);
  return body();
}

}  // namespace platform
