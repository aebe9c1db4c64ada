// The Win32 UI backend's own pieces, shared between its files. Only files
// in this folder see <windows.h>.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Our headers come before <windows.h>, whose macros would otherwise rename
// the members they declare (SendMessage, MessageBox, ...).
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/tray.h"
#include "platform/ui_backend.h"
#include "platform/win32/win32_text.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The backend calls the W functions by name; our members keep theirs.
#undef SendMessage
#undef DefWindowProc
#undef MessageBox
#undef RegisterWindowMessage
#undef SetDlgItemText
#undef GetDlgItemText

namespace platform::win32ui {

// Text crosses the Win32 API as UTF-16; the program speaks UTF-8.
using win32::Narrow;
using win32::Widen;
// A window's text, as UTF-8.
std::string WindowText(HWND hwnd);

HINSTANCE Instance();
// The class of the program's own windows (child windows, hidden windows).
const wchar_t* WindowClassName();
// The program's icon (resource 128) at a size in pixels; shared, never freed.
HICON ProgramIcon(int size);

// The window procedure of the program's own class: timers, painting. The
// window's ui::Window comes with CreateWindowExW's creation parameter.
LRESULT CALLBACK OwnWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A window host that has a window handle.
class HwndHost {
 public:
  virtual ~HwndHost() = default;
  virtual HWND Hwnd() const = 0;
};

// The window handle behind one of our windows, or null.
HWND HwndOf(const ui::Window& window);

// Builds the in-memory dialog template (DLGTEMPLATEEX and its items) that
// the system's dialog manager creates the dialog from. WORD-aligned data.
std::vector<WORD> BuildDialogTemplate(const ui::DialogTemplate& tmpl);

// Passes a message of the loop through the bound control objects and the
// dialog manager of our dialogs; true when it is consumed.
bool PreTranslate(MSG& message);

// Builds a popup menu mirroring one of ours; each item carries its command id.
HMENU BuildMenu(const ui::Menu& source);

// Painting of our windows on a device context.
class DcPaintContext : public ui::PaintContext {
 public:
  DcPaintContext(HDC dc, POINT origin) : dc_(dc), origin_(origin) {}
  void DrawSurface(const gdi::Surface& source, Rect destination, Point sourceOrigin) override;
  void DrawIcon(Point at) override;
  void FillRect(Rect area, Color color) override;

 private:
  HDC dc_;
  POINT origin_;
};

// Paints a window of ours in answer to WM_PAINT.
void PaintWindow(ui::Window& window, HWND hwnd);

Rect ToRect(const RECT& r);
RECT ToRECT(Rect r);

class Win32Backend : public ui::Backend {
 public:
  std::unique_ptr<ui::DialogHost> CreateDialogHost(ui::Dialog& dialog, const ui::DialogTemplate& tmpl) override;
  std::unique_ptr<ui::WindowHost> CreateChildHost(ui::Window& window, ui::Window& parent, Rect rect, int id,
                                                  bool clientEdge) override;
  std::unique_ptr<ui::WindowHost> CreateHiddenHost(ui::Window& window) override;
  std::unique_ptr<ui::ToolTipHost> CreateToolTipHost(ui::Control& owner) override;
  int MessageBox(std::string_view text, std::string_view caption, ui::MessageBoxIcon icon) override;
  void TrackPopupMenu(ui::Menu& menu, Point at, ui::Window& owner) override;
  Point GetCursorPos() const override;
  void SetForegroundWindow(ui::Window& window) override;
  void ApplyStyleSheet(const std::string& sheet) override;
};

// A hidden top-level window of our class that answers nothing itself; the
// tray and the window services use it.
HWND CreateHiddenTopLevel(const wchar_t* title);

}  // namespace platform::win32ui
