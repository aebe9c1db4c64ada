// Windows of the program's own class (the graph, windows that only receive
// messages) and the painting of our windows.
#include <algorithm>

#include "platform/gdi.h"
#include "platform/win32/win32_ui_backend.h"

namespace platform::win32ui {

LRESULT CALLBACK OwnWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* window = reinterpret_cast<ui::Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (window == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_TIMER:
      window->SendMessage(msg::kTimer, wParam, 0);
      return 0;
    case WM_PAINT:
      PaintWindow(*window, hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the window paints every pixel itself: no flicker
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void PaintWindow(ui::Window& window, HWND hwnd) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc != nullptr) {
    DcPaintContext context(dc, POINT{0, 0});
    window.OnPaint(context);
  }
  EndPaint(hwnd, &ps);
}

void DcPaintContext::DrawSurface(const gdi::Surface& source, Rect dst, Point src) {
  if (source.Empty() || dst.Width() <= 0 || dst.Height() <= 0) return;
  if (src.x < 0 || src.y < 0 || src.x >= source.Width() || src.y >= source.Height()) return;
  const int width = std::min(dst.Width(), source.Width() - src.x);
  const int rows = std::min(dst.Height(), source.Height() - src.y);
  // The rows to show become a top-down bitmap of their own, so that the
  // source rectangle starts at its first row whichever way the system reads
  // the vertical origin of a top-down bitmap.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = source.Width();
  info.bmiHeader.biHeight = -rows;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const gdi::Pixel* first = source.Pixels() + static_cast<std::size_t>(src.y) * static_cast<std::size_t>(source.Width());
  SetDIBitsToDevice(dc_, origin_.x + dst.left, origin_.y + dst.top, static_cast<DWORD>(width),
                    static_cast<DWORD>(rows), src.x, 0, 0, static_cast<UINT>(rows), first, &info, DIB_RGB_COLORS);
}

void DcPaintContext::DrawIcon(Point at) {
  const int cx = GetSystemMetrics(SM_CXICON);
  const int cy = GetSystemMetrics(SM_CYICON);
  DrawIconEx(dc_, origin_.x + at.x, origin_.y + at.y, ProgramIcon(cx), cx, cy, 0, nullptr, DI_NORMAL);
}

void DcPaintContext::FillRect(Rect area, Color color) {
  // Our colours are laid out as COLORREF is: red in the low byte.
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(color));
  RECT r = ToRECT(area);
  OffsetRect(&r, origin_.x, origin_.y);
  ::FillRect(dc_, &r, brush);
  DeleteObject(brush);
}

namespace {

// A window of our class; destroyed with the host.
class OwnWindowHost : public ui::WindowHost, public HwndHost {
 public:
  explicit OwnWindowHost(HWND hwnd) : hwnd_(hwnd) {}
  ~OwnWindowHost() override {
    if (hwnd_ == nullptr || !IsWindow(hwnd_)) return;
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  HWND Hwnd() const override { return hwnd_; }
  bool SetTimer(unsigned id, unsigned ms) override { return ::SetTimer(hwnd_, id, ms, nullptr) != 0; }
  void KillTimer(unsigned id) override { ::KillTimer(hwnd_, id); }
  void Invalidate() override { InvalidateRect(hwnd_, nullptr, FALSE); }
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
  bool IsVisible() const override { return IsWindowVisible(hwnd_) != FALSE; }

 private:
  HWND hwnd_;
};

// The siblings a child window covers clip it out of their painting. Only
// those: a control that clipped a sibling above it that paints no inside of
// its own (a group box's frame) would leave its own place unpainted.
void ClipSiblingsUnder(HWND child) {
  RECT mine{};
  GetWindowRect(child, &mine);
  for (HWND sibling = GetWindow(child, GW_HWNDFIRST); sibling != nullptr; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
    RECT theirs{};
    RECT common{};
    if (sibling == child || !GetWindowRect(sibling, &theirs) || !IntersectRect(&common, &mine, &theirs)) continue;
    SetWindowLongPtrW(sibling, GWL_STYLE, GetWindowLongPtrW(sibling, GWL_STYLE) | WS_CLIPSIBLINGS);
  }
}

}  // namespace

std::unique_ptr<ui::WindowHost> Win32Backend::CreateChildHost(ui::Window& window, ui::Window& parent, Rect rect,
                                                              int id, bool clientEdge) {
  HWND parentHwnd = HwndOf(parent);
  if (parentHwnd == nullptr) return nullptr;
  HWND hwnd = CreateWindowExW(clientEdge ? WS_EX_CLIENTEDGE : 0, WindowClassName(), L"",
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rect.left, rect.top, rect.Width(),
                              rect.Height(), parentHwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              Instance(), &window);
  if (hwnd == nullptr) return nullptr;
  // Above the controls it is laid over (the graph over its placeholder),
  // and they no longer paint over it.
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ClipSiblingsUnder(hwnd);
  return std::make_unique<OwnWindowHost>(hwnd);
}

std::unique_ptr<ui::WindowHost> Win32Backend::CreateHiddenHost(ui::Window& window) {
  HWND hwnd = CreateWindowExW(0, WindowClassName(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Instance(), &window);
  if (hwnd == nullptr) return nullptr;
  return std::make_unique<OwnWindowHost>(hwnd);
}

}  // namespace platform::win32ui
