// Hiding into the tray and coming back on Win32.
#include "platform/tray.h"
#include "platform/win32/win32_ui_backend.h"

namespace platform::win32ui {
namespace {

// A window that is never shown and only owns others.
class OwnerHost : public ui::WindowHost, public HwndHost {
 public:
  // A null handle from creation is what Created() reports as failure.
  OwnerHost() : hwnd_(CreateHiddenTopLevel(L"")) {}
  ~OwnerHost() override {
    // The handle may already have been destroyed, so DestroyWindow is called only while it still
    // names a window.
    if (hwnd_ != nullptr && IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }
  bool Created() const { return hwnd_ != nullptr; }
  HWND Hwnd() const override { return hwnd_; }
  // The window is never shown, so timers always fail and every rectangle is empty, as in
  // InertWindowHost.
  bool SetTimer(unsigned, unsigned) override { return false; }
  void KillTimer(unsigned) override {}
  void Invalidate() override {}
  Rect ClientRect() const override { return {}; }
  Rect ScreenRect() const override { return {}; }
  bool IsVisible() const override { return false; }

 private:
  HWND hwnd_;
};

class Win32WindowServices : public ui::WindowServices {
 public:
  std::unique_ptr<ui::WindowHost> CreateOwnerHost() override {
    auto host = std::make_unique<OwnerHost>();
    // Creation failure returns null rather than a host with no window behind it.
    if (!host->Created()) return nullptr;
    return host;
  }

  void SetOwner(ui::Window& window, ui::Window* owner) override {
    HWND hwnd = HwndOf(window);
    if (hwnd == nullptr) return;
    HWND ownerHwnd = owner != nullptr ? HwndOf(*owner) : nullptr;
    // On a top-level window, GWLP_HWNDPARENT sets the owner, not the parent. A null owner, or an
    // owner without a window, leaves the window unowned.
    SetWindowLongPtrW(hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(ownerHwnd));
  }

  bool SetVisible(ui::Window& window, bool visible) override {
    HWND hwnd = HwndOf(window);
    // Child windows are refused with false; only top-level windows are hidden or shown.
    if (hwnd == nullptr || (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) != 0) return false;
    // ShowWindow rather than the style bit alone: the desktop (and Wine's
    // X11 driver) then really unmaps the window and takes its taskbar button.
    ShowWindow(hwnd, visible ? SW_SHOW : SW_HIDE);
    return true;
  }

  void Redraw(ui::Window& window) override {
    // The window is invalidated, erased and repainted at once, frame and all children included.
    if (HWND hwnd = HwndOf(window))
      RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME | RDW_ALLCHILDREN);
  }

  void Activate(ui::Window& window) override {
    if (HWND hwnd = HwndOf(window)) SetActiveWindow(hwnd);
  }

  void AnimateOutline(Rect from, Rect to) override {
    // A rectangle with no width or height on either end skips the animation, for example a from
    // rectangle of width 0.
    if (from.Width() <= 0 || from.Height() <= 0 || to.Width() <= 0 || to.Height() <= 0) return;
    const RECT a = ToRECT(from);
    const RECT b = ToRECT(to);
    DrawAnimatedRects(GetActiveWindow(), IDANI_CAPTION, &a, &b);
  }

  std::optional<bool> AnimationSetting() const override {
    ANIMATIONINFO info{};
    info.cbSize = sizeof info;
    // nullopt means the setting could not be read. Otherwise the result is the system's minimize
    // and restore animation flag.
    if (!SystemParametersInfoW(SPI_GETANIMATION, sizeof info, &info, 0)) return std::nullopt;
    return info.iMinAnimate != 0;
  }

  Rect WorkArea() const override {
    RECT r{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) {
      // If the work area cannot be read, the whole primary screen is used instead.
      r = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    return ToRect(r);
  }
};

}  // namespace
}  // namespace platform::win32ui

namespace platform::ui {

std::unique_ptr<WindowServices> MakeWin32WindowServices() {
  return std::make_unique<win32ui::Win32WindowServices>();
}

}  // namespace platform::ui
