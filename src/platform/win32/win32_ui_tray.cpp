// Notification-area icons through Shell_NotifyIconW. One hidden top-level
// window of the host receives the icons' mouse messages and the shell's
// broadcasts, and hands them to our windows.
#include <cwchar>
#include <map>
#include <utility>

#include "platform/tray.h"
#include "platform/win32/win32_ui_backend.h"

#include <shellapi.h>

namespace platform::win32ui {
namespace {

constexpr const wchar_t* kTrayClass = L"BrivantaTrayHost";
constexpr UINT kIconMessage = WM_APP + 1;
// The room of NOTIFYICONDATAW's tip, terminating zero included.
constexpr std::size_t kTipChars = 128;

class Win32TrayHost;

LRESULT CALLBACK TrayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class Win32TrayHost : public ui::TrayHost {
 public:
  Win32TrayHost() : taskbarCreated_(RegisterWindowMessageW(L"TaskbarCreated")) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = TrayProc;
    cls.hInstance = Instance();
    cls.lpszClassName = kTrayClass;
    RegisterClassExW(&cls);  // fails harmlessly when a second host registers it again
    // Top-level, never shown: broadcasts reach top-level windows only.
    hwnd_ = CreateWindowExW(0, kTrayClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, Instance(), this);
  }
  ~Win32TrayHost() override {
    for (const auto& [uid, entry] : icons_) {
      if (entry.shown) Notify(NIM_DELETE, uid, entry, ui::TrayFields::None);
    }
    if (hwnd_ != nullptr) {
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
  }

  bool AddIcon(const ui::TrayIcon& data) override {
    if (hwnd_ == nullptr) return false;
    UINT uid = Find(data.owner, data.id);
    if (uid != 0 && icons_[uid].shown) return true;
    if (uid == 0) uid = nextUid_++;
    Entry& entry = icons_[uid];
    entry.owner = data.owner;
    entry.id = data.id;
    Take(entry, data);
    // After "TaskbarCreated" the icon is added again; a shell that kept it
    // (the broadcast came without a restart) refuses the add but takes a
    // change, and the icon is shown either way.
    entry.shown = Notify(NIM_ADD, uid, entry, data.fields) || Notify(NIM_MODIFY, uid, entry, data.fields);
    if (!entry.shown) icons_.erase(uid);
    return icons_.count(uid) != 0;
  }

  bool ModifyIcon(const ui::TrayIcon& data) override {
    const UINT uid = Find(data.owner, data.id);
    if (uid == 0) return false;
    Entry& entry = icons_[uid];
    Take(entry, data);
    return Notify(NIM_MODIFY, uid, entry, data.fields);
  }

  bool DeleteIcon(const ui::Window* owner, unsigned id) override {
    const UINT uid = Find(owner, id);
    if (uid == 0) return false;
    const bool shown = icons_[uid].shown;
    const bool deleted = shown && Notify(NIM_DELETE, uid, icons_[uid], ui::TrayFields::None);
    icons_.erase(uid);
    return deleted || !shown;
  }

  std::optional<Rect> IconArea() const override;

  bool IconShown(const ui::Window* owner, unsigned id) const override {
    const UINT uid = Find(owner, id);
    if (uid == 0 || !icons_.at(uid).shown) return false;
    // The shell keeps icons only while its taskbar lives: while it restarts
    // none shows, until "TaskbarCreated" has them added again.
    return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr;
  }

  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  struct Entry {
    ui::Window* owner = nullptr;
    unsigned id = 0;
    unsigned callbackMessage = 0;
    std::wstring tip;
    bool shown = false;
  };

  UINT Find(const ui::Window* owner, unsigned id) const {
    for (const auto& [uid, entry] : icons_) {
      if (entry.owner == owner && entry.id == id) return uid;
    }
    return 0;
  }

  static void Take(Entry& entry, const ui::TrayIcon& data) {
    if (Has(data.fields, ui::TrayFields::Message)) entry.callbackMessage = data.callbackMessage;
    if (Has(data.fields, ui::TrayFields::Tip)) {
      std::wstring tip = Widen(data.tip);
      if (tip.size() >= kTipChars) {
        std::size_t cut = kTipChars - 1;
        // Never half a surrogate pair.
        if (cut > 0 && tip[cut - 1] >= 0xD800 && tip[cut - 1] <= 0xDBFF) --cut;
        tip.resize(cut);
      }
      entry.tip = std::move(tip);
    }
  }

  bool Notify(DWORD action, UINT uid, const Entry& entry, ui::TrayFields fields) const {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = hwnd_;
    nid.uID = uid;
    if (Has(fields, ui::TrayFields::Message)) {
      nid.uFlags |= NIF_MESSAGE;
      nid.uCallbackMessage = kIconMessage;
    }
    if (Has(fields, ui::TrayFields::Icon)) {
      nid.uFlags |= NIF_ICON;
      nid.hIcon = ProgramIcon(GetSystemMetrics(SM_CXSMICON));
    }
    if (Has(fields, ui::TrayFields::Tip)) {
      nid.uFlags |= NIF_TIP;
      wcsncpy(nid.szTip, entry.tip.c_str(), kTipChars - 1);
    }
    return Shell_NotifyIconW(action, &nid) != FALSE;
  }

  HWND hwnd_ = nullptr;
  const UINT taskbarCreated_;
  std::map<UINT, Entry> icons_;
  UINT nextUid_ = 1;
};

LRESULT Win32TrayHost::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kIconMessage) {
    auto it = icons_.find(static_cast<UINT>(wParam));
    if (it == icons_.end() || it->second.owner == nullptr || it->second.callbackMessage == 0) return 0;
    // Copied first: the owner's handling may delete the icon.
    const Entry entry = it->second;
    entry.owner->SendMessage(entry.callbackMessage, entry.id, static_cast<LParam>(LOWORD(lParam)));
    return 0;
  }
  if (message == taskbarCreated_ && taskbarCreated_ != 0) {
    // A new shell has none of our icons: they are added again as new.
    for (auto& [uid, entry] : icons_) entry.shown = false;
    ui::BroadcastMessage(ui::RegisterWindowMessage(ui::kTaskbarCreatedName), 0, 0);
    return 0;
  }
  if (message == WM_SETTINGCHANGE && wParam == SPI_SETWORKAREA) {
    ui::BroadcastMessage(msg::kSettingChange, ui::kSettingWorkArea, 0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK TrayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* host = reinterpret_cast<Win32TrayHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return host != nullptr ? host->Handle(hwnd, message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  const int n = GetClassNameW(hwnd, name, 256);
  return std::wstring(name, static_cast<std::size_t>(n > 0 ? n : 0));
}

struct TrayWalk {
  RECT result{};
};

// The notification window's rectangle, cut short of the clock.
BOOL CALLBACK VisitTaskbarChild(HWND child, LPARAM param) {
  auto& walk = *reinterpret_cast<TrayWalk*>(param);
  const std::wstring name = ClassOf(child);
  if (name == L"TrayNotifyWnd") {
    GetWindowRect(child, &walk.result);
    return TRUE;
  }
  if (name == L"TrayClockWClass") {
    RECT clock{};
    GetWindowRect(child, &clock);
    if (clock.bottom < walk.result.bottom - 5) {
      walk.result.top = clock.bottom;  // the clock sits above the icons
    } else {
      walk.result.right = clock.left;  // the clock sits right of the icons
    }
    return FALSE;
  }
  return TRUE;
}

std::optional<Rect> Win32TrayHost::IconArea() const {
  // The taskbar's notification window, where a shell shows one. The first
  // shown taskbar window counts: a shell that docks its icons elsewhere
  // (Wine's, into an X tray) keeps a hidden one.
  HWND taskbar = FindWindowExW(nullptr, nullptr, L"Shell_TrayWnd", nullptr);
  while (taskbar != nullptr && !IsWindowVisible(taskbar))
    taskbar = FindWindowExW(nullptr, taskbar, L"Shell_TrayWnd", nullptr);
  if (taskbar != nullptr) {
    TrayWalk walk;
    GetWindowRect(taskbar, &walk.result);
    EnumChildWindows(taskbar, VisitTaskbarChild, reinterpret_cast<LPARAM>(&walk));
    // An empty one gives no place to move to.
    if (walk.result.right > walk.result.left && walk.result.bottom > walk.result.top) return ToRect(walk.result);
  }
  // Else a strip near the end of the taskbar, where the icons usually sit.
  APPBARDATA bar{};
  bar.cbSize = sizeof bar;
  if (SHAppBarMessage(ABM_GETTASKBARPOS, &bar) != 0) {
    RECT r = bar.rc;
    if (bar.uEdge == ABE_LEFT || bar.uEdge == ABE_RIGHT) {
      r.top = bar.rc.bottom - 100;
      r.bottom = bar.rc.bottom - 16;
    } else {
      r.left = bar.rc.right - 100;
      r.right = bar.rc.right - 16;
    }
    if (r.right > r.left && r.bottom > r.top) return ToRect(r);
  }
  return std::nullopt;
}

}  // namespace
}  // namespace platform::win32ui

namespace platform::ui {

std::unique_ptr<TrayHost> MakeWin32TrayHost() { return std::make_unique<win32ui::Win32TrayHost>(); }

}  // namespace platform::ui
