// A window of the program: timers by id, messages by number, painting. The
// UI backend (Qt or headless) stands behind it as a WindowHost.
#pragma once
#include <memory>
#include <string_view>

#include "platform/types.h"

namespace platform::gdi {
class Surface;
}

namespace platform::ui {

// What a window can draw with while it paints.
class PaintContext {
 public:
  virtual ~PaintContext() = default;
  // Copies part of an off-screen surface to the window, pixel for pixel.
  virtual void DrawSurface(const gdi::Surface& source, Rect destination, Point sourceOrigin) = 0;
  // Draws the program's icon with its top-left corner at a client point.
  virtual void DrawIcon(Point at) = 0;
  virtual void FillRect(Rect area, Color color) = 0;
};

// The backend object that stands behind one window.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual bool SetTimer(unsigned id, unsigned milliseconds) = 0;
  virtual void KillTimer(unsigned id) = 0;
  virtual void Invalidate() = 0;
  virtual Rect ClientRect() const = 0;  // left = top = 0
  virtual Rect ScreenRect() const = 0;  // the whole window, screen coordinates
  virtual bool IsIconic() const { return false; }
  virtual bool IsVisible() const { return true; }
  // The size of the program's icon as the desktop draws it.
  virtual Point IconSize() const { return {32, 32}; }
};

// A host with no window behind it: never shown, no timers, no pixels. It
// stands for windows that exist only to own others.
class InertWindowHost : public WindowHost {
 public:
  bool SetTimer(unsigned, unsigned) override { return false; }
  void KillTimer(unsigned) override {}
  void Invalidate() override {}
  Rect ClientRect() const override { return {}; }
  Rect ScreenRect() const override { return {}; }
  bool IsVisible() const override { return false; }
};

class Window {
 public:
  Window() = default;
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool HasWindow() const { return host_ != nullptr; }
  bool SetTimer(unsigned id, unsigned milliseconds);
  void KillTimer(unsigned id);
  void Invalidate();
  Rect GetClientRect() const;
  Rect GetWindowRect() const;
  bool IsIconic() const;
  bool IsWindowVisible() const;
  LResult SendMessage(unsigned message, WParam wParam = 0, LParam lParam = 0) {
    return WindowProc(message, wParam, lParam);
  }

  // Entry points of the backend.
  virtual LResult WindowProc(unsigned message, WParam wParam, LParam lParam);
  virtual void OnPaint(PaintContext& dc);
  void AttachHost(std::unique_ptr<WindowHost> host);
  void DestroyWindow();
  WindowHost* Host() const { return host_.get(); }

 protected:
  virtual void OnTimer(unsigned /*id*/) {}
  // What a message does when the window's own handling passes it on.
  virtual LResult DefWindowProc(unsigned message, WParam wParam, LParam lParam);

 private:
  std::unique_ptr<WindowHost> host_;
};

// A message number shared by every window of the process for one name, as
// broadcasts between programs use them. Always 0xC000 or above.
unsigned RegisterWindowMessage(std::string_view name);

// Sends a message to every window that currently has a host.
void BroadcastMessage(unsigned message, WParam wParam, LParam lParam);

}  // namespace platform::ui
