// Tooltips of buttons on the common controls' tooltip window. The button
// relays its own mouse messages; the tool is not subclassed.
#include "platform/dialog.h"
#include "platform/win32/win32_ui_backend.h"

#include <commctrl.h>

namespace platform::win32ui {
namespace {

class Win32ToolTipHost : public ui::ToolTipHost {
 public:
  explicit Win32ToolTipHost(ui::Control& owner) : owner_(owner) {
    // The button's window becomes the tooltip's owner. A control not yet in a dialog gives it no
    // owner.
    tip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, Tool(), nullptr, Instance(), nullptr);
  }
  ~Win32ToolTipHost() override {
    // The tooltip may already have been destroyed along with its owner, so it is destroyed only
    // while still a window.
    if (tip_ != nullptr && IsWindow(tip_)) DestroyWindow(tip_);
  }
  bool Created() const { return tip_ != nullptr; }

  void Activate(bool on) override { SendMessageW(tip_, TTM_ACTIVATE, on ? TRUE : FALSE, 0); }
  void SetMaxTipWidth(int pixels) override { SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, pixels); }
  int GetToolCount() const override { return static_cast<int>(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0)); }
  void AddTool(unsigned toolId, Rect area, std::string text) override {
    // wide must outlive the send, because Info points lpszText into its buffer.
    std::wstring wide = Widen(text);
    TTTOOLINFOW info = Info(toolId, wide);
    info.rect = ToRECT(area);
    SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  }
  void UpdateTipText(unsigned toolId, std::string text) override {
    std::wstring wide = Widen(text);
    TTTOOLINFOW info = Info(toolId, wide);
    SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
  }
  void RelayEvent(const ui::Msg& m) override {
    HWND tool = Tool();
    if (tool == nullptr) return;
    MSG relay{};
    // The message is relayed as the button's own message: lParam carries the point from m.pt, and
    // relay.pt holds the current cursor position in screen coordinates.
    relay.hwnd = tool;
    relay.message = m.message;
    relay.wParam = m.wParam;
    relay.lParam = MAKELPARAM(m.pt.x, m.pt.y);
    relay.time = static_cast<DWORD>(GetMessageTime());
    ::GetCursorPos(&relay.pt);
    SendMessageW(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
  }

 private:
  // The button's window; none while the object is bound to no dialog.
  HWND Tool() const {
    ui::Dialog* dialog = owner_.GetParent();
    HWND dialogHwnd = dialog != nullptr ? HwndOf(*dialog) : nullptr;
    // The button is found in its dialog by its control id. The result is null when there is no
    // dialog or no window behind it.
    return dialogHwnd != nullptr ? GetDlgItem(dialogHwnd, owner_.GetDlgCtrlID()) : nullptr;
  }
  TTTOOLINFOW Info(unsigned toolId, std::wstring& text) const {
    TTTOOLINFOW info{};
    // The size without the trailing reserved field, which older common
    // controls refuse.
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = Tool();
    info.uId = toolId;
    info.hinst = Instance();
    // This pointer borrows the caller's string, which is why text is taken by non-const reference
    // and must stay alive until the message is sent.
    info.lpszText = text.data();
    return info;
  }

  ui::Control& owner_;
  HWND tip_ = nullptr;
};

}  // namespace

std::unique_ptr<ui::ToolTipHost> Win32Backend::CreateToolTipHost(ui::Control& owner) {
  auto host = std::make_unique<Win32ToolTipHost>(owner);
  // A tooltip window that could not be created yields no host.
  if (!host->Created()) return nullptr;
  return host;
}

}  // namespace platform::win32ui
