// The UI toolkit behind the program's windows: Qt for the real program, an
// in-memory one for tests. Installed once through platform::Install.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/dialog.h"

namespace platform::ui {

enum class MessageBoxIcon { None, Stop, Information };

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::unique_ptr<DialogHost> CreateDialogHost(Dialog& dialog, const DialogTemplate& tmpl) = 0;
  // A child window of the program's own class at a rectangle of the parent's
  // client area, with a sunken client edge when asked.
  virtual std::unique_ptr<WindowHost> CreateChildHost(Window& window, Window& parent, Rect rect, int id,
                                                      bool clientEdge) = 0;
  // A window that is never shown and only receives messages.
  virtual std::unique_ptr<WindowHost> CreateHiddenHost(Window& window) = 0;
  virtual std::unique_ptr<ToolTipHost> CreateToolTipHost(Control& owner) = 0;
  // A message box with an OK button; returns the button's id.
  virtual int MessageBox(std::string_view text, std::string_view caption, MessageBoxIcon icon) = 0;
  // Shows a popup menu at a screen point; the chosen command reaches the
  // owner as a command message after the menu has closed.
  virtual void TrackPopupMenu(Menu& menu, Point at, Window& owner) = 0;
  virtual Point GetCursorPos() const = 0;
  virtual void SetForegroundWindow(Window& window) = 0;
  // Applies a style sheet to every window of the program; empty restores the
  // system look.
  virtual void ApplyStyleSheet(const std::string& sheet) = 0;
};

// The installed backend (shorthand for platform::Use<Backend>()).
Backend& CurrentBackend();

}  // namespace platform::ui
