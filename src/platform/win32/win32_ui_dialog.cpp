// Dialogs from our templates through the system's dialog manager, run by a
// modal loop of our own so that a dialog can be hidden and shown again while
// its run goes on.
#include <map>
#include <vector>

#include "platform/win32/win32_ui_backend.h"

namespace platform::win32ui {
namespace {

class Win32DialogHost;

// The dialogs that exist, by window: the loop finds the dialog a message
// belongs to here.
std::map<HWND, Win32DialogHost*>& Dialogs() {
  static std::map<HWND, Win32DialogHost*> dialogs;
  return dialogs;
}

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The dialogs whose modal run goes on, innermost last.
std::vector<HWND>& RunningModals() {
  static std::vector<HWND> running;
  return running;
}

// A dialog made without a parent belongs to the innermost dialog that runs,
// as a box opened from a window's menu belongs to that window: it opens
// over it and keeps it from input while it runs.
HWND OwnerFor(const ui::Dialog& dialog) {
  if (dialog.ParentWindow() != nullptr) return HwndOf(*dialog.ParentWindow());
  return RunningModals().empty() ? nullptr : RunningModals().back();
}

class Win32DialogHost : public ui::DialogHost, public HwndHost {
 public:
  Win32DialogHost(ui::Dialog& dialog, const ui::DialogTemplate& tmpl) : dialog_(dialog) {
    const std::vector<WORD> data = BuildDialogTemplate(tmpl);
    hwnd_ = CreateDialogIndirectParamW(Instance(), reinterpret_cast<LPCDLGTEMPLATEW>(data.data()), OwnerFor(dialog),
                                       DialogProc, reinterpret_cast<LPARAM>(this));
    if (hwnd_ == nullptr) return;
    Dialogs()[hwnd_] = this;
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(ProgramIcon(GetSystemMetrics(SM_CXICON))));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(ProgramIcon(GetSystemMetrics(SM_CXSMICON))));
    if (tmpl.systemMenu) MirrorSystemMenu();
  }
  ~Win32DialogHost() override {
    if (hwnd_ == nullptr) return;
    Dialogs().erase(hwnd_);
    SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
    DestroyWindow(hwnd_);
  }
  bool Created() const { return hwnd_ != nullptr; }
  HWND Hwnd() const override { return hwnd_; }

  // WindowHost
  bool SetTimer(unsigned id, unsigned ms) override { return ::SetTimer(hwnd_, id, ms, nullptr) != 0; }
  void KillTimer(unsigned id) override { ::KillTimer(hwnd_, id); }
  void Invalidate() override { InvalidateRect(hwnd_, nullptr, TRUE); }
  Rect ClientRect() const override {
    RECT r{};
    GetClientRect(hwnd_, &r);
    return ToRect(r);
  }
  Rect ScreenRect() const override {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return ToRect(r);
  }
  bool IsIconic() const override { return ::IsIconic(hwnd_) != FALSE; }
  bool IsVisible() const override { return IsWindowVisible(hwnd_) != FALSE; }
  Point IconSize() const override { return Point{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)}; }

  // DialogHost
  bool HasItem(int id) const override { return Item(id) != nullptr; }
  std::string GetItemText(int id) const override {
    HWND item = Item(id);
    return item != nullptr ? WindowText(item) : std::string();
  }
  void SetItemText(int id, std::string_view text) override {
    HWND item = Item(id);
    // An unchanged text is not set again: each set repaints the control.
    if (item != nullptr && WindowText(item) != text) SetWindowTextW(item, Widen(text).c_str());
  }
  int GetCheck(int id) const override {
    return static_cast<int>(SendDlgItemMessageW(hwnd_, id, BM_GETCHECK, 0, 0));
  }
  void SetCheck(int id, int state) override { SendDlgItemMessageW(hwnd_, id, BM_SETCHECK, static_cast<WPARAM>(state), 0); }
  int ComboAddString(int id, std::string_view text) override {
    if (Item(id) == nullptr) return -1;
    const std::wstring wide = Widen(text);
    const LRESULT index = SendDlgItemMessageW(hwnd_, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    return index < 0 ? -1 : static_cast<int>(index);
  }
  int ComboSetCurSel(int id, int index) override {
    if (Item(id) == nullptr) return -1;
    // An index out of range clears the selection, as -1 does (Wine keeps
    // the old one otherwise).
    const LRESULT count = SendDlgItemMessageW(hwnd_, id, CB_GETCOUNT, 0, 0);
    if (index < 0 || index >= count) {
      SendDlgItemMessageW(hwnd_, id, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
      return -1;
    }
    const LRESULT result = SendDlgItemMessageW(hwnd_, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    return result < 0 ? -1 : static_cast<int>(result);
  }
  int ComboGetCurSel(int id) const override {
    if (Item(id) == nullptr) return -1;
    const LRESULT result = SendDlgItemMessageW(hwnd_, id, CB_GETCURSEL, 0, 0);
    return result < 0 ? -1 : static_cast<int>(result);
  }
  int ComboGetCount(int id) const override {
    if (Item(id) == nullptr) return 0;
    const LRESULT result = SendDlgItemMessageW(hwnd_, id, CB_GETCOUNT, 0, 0);
    return result < 0 ? 0 : static_cast<int>(result);
  }
  std::string ComboGetText(int id, int index) const override {
    if (Item(id) == nullptr || index < 0) return {};
    const LRESULT length = SendDlgItemMessageW(hwnd_, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied =
        SendDlgItemMessageW(hwnd_, id, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied < 0 ? 0 : static_cast<std::size_t>(copied));
    return Narrow(text);
  }
  Rect ItemRect(int id) const override {
    HWND item = Item(id);
    if (item == nullptr) return {};
    RECT r{};
    GetWindowRect(item, &r);
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
    return ToRect(r);
  }
  void BindControl(int id, ui::Control* control) override {
    if (HWND item = Item(id)) bound_[item] = control;
  }
  ui::Menu* SystemMenu() override { return hasSystemMenu_ ? &systemMenu_ : nullptr; }
  void CenterWindow() override;
  int RunModal() override;
  void EndModal(int result) override {
    running_ = false;
    result_ = result;
    PostMessageW(hwnd_, WM_NULL, 0, 0);  // wakes the loop
  }
  void ShowWindow(bool visible) override { ::ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE); }
  void DefaultSysCommand(unsigned /*id*/) override { defaultRequested_ = true; }

  // The dialog procedure's work.
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // A mouse message on its way to a bound control; true when consumed.
  bool Filter(MSG& message);

 private:
  HWND Item(int id) const { return hwnd_ != nullptr ? GetDlgItem(hwnd_, id) : nullptr; }
  void MirrorSystemMenu();
  void SyncSystemMenu();
  INT_PTR SysCommand(WPARAM wParam, LPARAM lParam);

  ui::Dialog& dialog_;
  HWND hwnd_ = nullptr;
  std::map<HWND, ui::Control*> bound_;
  ui::Menu systemMenu_;
  int systemMenuBase_ = 0;  // entries of the window's own menu that the system made
  bool hasSystemMenu_ = false;
  bool running_ = false;
  bool defaultRequested_ = false;
  int result_ = -1;
};

// The entries the system put into the window's menu become the first items
// of our mirror; what the program appends after them is added to the real
// menu whenever a menu is about to open.
void Win32DialogHost::MirrorSystemMenu() {
  HMENU menu = GetSystemMenu(hwnd_, FALSE);
  if (menu == nullptr) return;
  hasSystemMenu_ = true;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const UINT id = GetMenuItemID(menu, i);
    if (id == 0) {
      systemMenu_.AppendSeparator();
      continue;
    }
    wchar_t text[256] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
    systemMenu_.AppendItem(id, Narrow(text));
  }
  systemMenuBase_ = count;
}

void Win32DialogHost::SyncSystemMenu() {
  if (!hasSystemMenu_) return;
  HMENU menu = GetSystemMenu(hwnd_, FALSE);
  if (menu == nullptr) return;
  while (GetMenuItemCount(menu) > systemMenuBase_) DeleteMenu(menu, static_cast<UINT>(systemMenuBase_), MF_BYPOSITION);
  for (int i = systemMenuBase_; i < systemMenu_.GetMenuItemCount(); ++i) {
    const ui::Menu::Item* item = systemMenu_.ItemAt(i);
    if (item->separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      UINT flags = MF_STRING;
      if (item->checked) flags |= MF_CHECKED;
      if (!item->enabled) flags |= MF_GRAYED;
      AppendMenuW(menu, flags, item->id, Widen(item->text).c_str());
    }
  }
}

void Win32DialogHost::CenterWindow() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT area{};
  if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    area = monitor.rcWork;
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  RECT r{};
  GetWindowRect(hwnd_, &r);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  const int x = area.left + (area.right - area.left - width) / 2;
  const int y = area.top + (area.bottom - area.top - height) / 2;
  SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int Win32DialogHost::RunModal() {
  // The owner takes no input while its modal child runs.
  HWND owner = GetWindow(hwnd_, GW_OWNER);
  const bool disableOwner = owner != nullptr && IsWindowEnabled(owner);
  if (disableOwner) EnableWindow(owner, FALSE);
  SyncSystemMenu();
  ::ShowWindow(hwnd_, SW_SHOW);
  ::SetForegroundWindow(hwnd_);
  running_ = true;
  result_ = -1;
  RunningModals().push_back(hwnd_);
  MSG m{};
  while (running_) {
    const BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got == 0) {
      // The process is asked to end: the outer loops see it too.
      PostQuitMessage(static_cast<int>(m.wParam));
      result_ = kIdCancel;
      break;
    }
    if (got < 0) break;
    if (PreTranslate(m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  running_ = false;
  RunningModals().pop_back();
  // The owner is enabled before this window goes (with its host), so that
  // it becomes the active window again.
  if (disableOwner) EnableWindow(owner, TRUE);
  return result_;
}

bool Win32DialogHost::Filter(MSG& m) {
  auto it = bound_.find(m.hwnd);
  if (it == bound_.end() || it->second == nullptr) return false;
  const bool mouse = (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) || m.message == WM_MOUSELEAVE;
  if (!mouse) return false;
  ui::Msg relay;
  relay.message = m.message;
  relay.wParam = m.wParam;
  relay.lParam = m.lParam;
  relay.pt = Point{static_cast<short>(LOWORD(m.lParam)), static_cast<short>(HIWORD(m.lParam))};
  if (it->second->PreTranslateMessage(relay)) return true;
  m.message = relay.message;
  m.wParam = relay.wParam;
  m.lParam = relay.lParam;
  return false;
}

INT_PTR Win32DialogHost::SysCommand(WPARAM wParam, LPARAM lParam) {
  // The dialog decides; what it passes on to the default handling is left
  // to the dialog manager.
  const bool outer = defaultRequested_;
  defaultRequested_ = false;
  dialog_.SendMessage(msg::kSysCommand, wParam, lParam);
  const bool passOn = defaultRequested_;
  defaultRequested_ = outer;
  return passOn ? FALSE : TRUE;
}

INT_PTR Win32DialogHost::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      dialog_.SendMessage(msg::kCommand, wParam, 0);
      return TRUE;
    case WM_SYSCOMMAND:
      return SysCommand(wParam, lParam);
    case WM_TIMER:
      dialog_.SendMessage(msg::kTimer, wParam, 0);
      return TRUE;
    case WM_PAINT:
      PaintWindow(dialog_, hwnd_);
      return TRUE;
    case WM_INITMENU:
      if (reinterpret_cast<HMENU>(wParam) == GetSystemMenu(hwnd_, FALSE)) SyncSystemMenu();
      return FALSE;
    case WM_INITMENUPOPUP:
      if (HIWORD(lParam) != 0) SyncSystemMenu();
      return FALSE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(ProgramIcon(GetSystemMetrics(SM_CXICON)));
    case WM_CTLCOLORSTATIC: {
      // Labels, value fields and frames draw their text without a background
      // of their own, over the dialog's. The brush is the dialog's own
      // background rather than none: with none, a value field that changes
      // would keep the old text under the new.
      auto dc = reinterpret_cast<HDC>(wParam);
      SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_3DFACE));
    }
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    return TRUE;  // the focus goes to the first control that takes it
  }
  auto* host = reinterpret_cast<Win32DialogHost*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  return host != nullptr ? host->Handle(message, wParam, lParam) : FALSE;
}

}  // namespace

bool PreTranslate(MSG& m) {
  if (m.hwnd == nullptr) return false;
  HWND root = GetAncestor(m.hwnd, GA_ROOT);
  auto it = Dialogs().find(root);
  if (it == Dialogs().end()) return false;
  if (it->second->Filter(m)) return true;
  return IsDialogMessageW(root, &m) != FALSE;
}

std::unique_ptr<ui::DialogHost> Win32Backend::CreateDialogHost(ui::Dialog& dialog, const ui::DialogTemplate& tmpl) {
  auto host = std::make_unique<Win32DialogHost>(dialog, tmpl);
  if (!host->Created()) return nullptr;
  return host;
}

}  // namespace platform::win32ui
