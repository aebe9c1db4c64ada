// The notification area and the window services that hiding into it needs.
//
// TrayHost puts icons into the desktop's notification area (a
// StatusNotifierItem host or an XEmbed tray). Mouse actions on an icon reach
// its owner window as the icon's callback message, with the icon's id in
// wParam and the mouse message (msg::kLButtonDblClk, msg::kRButtonUp, ...) in
// lParam. When a tray host comes back after it went away, every window gets
// the broadcast RegisterWindowMessage("TaskbarCreated"); a change of the work
// area arrives as msg::kSettingChange with wParam kSettingWorkArea.
//
// WindowServices does what the program's top-level windows need around the
// tray: unmapping and mapping without ending a modal run, the taskbar owner,
// the outline animation and the desktop's animation setting.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/menu.h"
#include "platform/types.h"
#include "platform/window.h"

namespace platform::ui {

// wParam of msg::kSettingChange when the work area has changed.
inline constexpr WParam kSettingWorkArea = 47;

// The name of the broadcast sent when a tray host has come (back).
inline constexpr const char* kTaskbarCreatedName = "TaskbarCreated";

// Which fields of a TrayIcon an add or a modify carries.
enum class TrayFields : unsigned {
  None = 0,
  Message = 1,  // callbackMessage
  Icon = 2,     // icon
  Tip = 4,      // tip
};
constexpr TrayFields operator|(TrayFields a, TrayFields b) {
  return static_cast<TrayFields>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool Has(TrayFields set, TrayFields field) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(field)) != 0;
}

// Makes a fresh copy of an icon's popup menu.
using TrayMenuSource = std::function<std::unique_ptr<Menu>()>;

struct TrayIcon {
  Window* owner = nullptr;  // receives the callback message
  unsigned id = 0;          // tells the owner's icons apart
  TrayFields fields = TrayFields::None;
  unsigned callbackMessage = 0;
  int icon = 0;     // icon resource; the program has one picture
  std::string tip;  // UTF-8
  // The popup, for hosts that show an icon's menu themselves (a
  // StatusNotifierItem host reads it over D-Bus). Before each opening the
  // owner gets msg::kInitMenuPopup with the copy, and a chosen item reaches
  // it as msg::kCommand, as from a popup the program tracks itself. Hosts
  // that only report clicks never call it. Taken by an add.
  TrayMenuSource menu;
};

class TrayHost {
 public:
  virtual ~TrayHost() = default;
  // Shows the icon of (owner, id). Adding an icon that is already shown
  // succeeds and leaves it as it is. False when no tray host takes it.
  virtual bool AddIcon(const TrayIcon& icon) = 0;
  // Changes the fields named in icon.fields of a shown icon.
  virtual bool ModifyIcon(const TrayIcon& icon) = 0;
  // Takes the icon of (owner, id) away; false when there was none.
  virtual bool DeleteIcon(const Window* owner, unsigned id) = 0;
  // Where the host shows the process's icon, in screen coordinates, when
  // the host tells it.
  virtual std::optional<Rect> IconArea() const = 0;
  // Whether a host shows the icon of (owner, id) at this moment: false
  // while the host that took it has gone away and none has taken it back.
  virtual bool IconShown(const Window* owner, unsigned id) const = 0;
};

class WindowServices {
 public:
  virtual ~WindowServices() = default;
  // A host for a window that is never shown and only owns other windows.
  // It keeps nothing of the service, so it may outlive it. Null on failure.
  virtual std::unique_ptr<WindowHost> CreateOwnerHost() = 0;
  // Puts a top-level window under an owner, which takes it off the
  // taskbar; null gives it back to the desktop and the taskbar.
  virtual void SetOwner(Window& window, Window* owner) = 0;
  // Maps or unmaps a top-level window. Nothing else changes: a modal run
  // goes on, the position stays. False when the window has no such window.
  virtual bool SetVisible(Window& window, bool visible) = 0;
  // Repaints the window, its frame and all its children now.
  virtual void Redraw(Window& window) = 0;
  virtual void Activate(Window& window) = 0;
  // An outline moving from one screen rectangle to another over about
  // 200 ms. Returns at once; the movement goes on in the event loop.
  virtual void AnimateOutline(Rect from, Rect to) = 0;
  // The desktop's setting for window animations, when one can be read.
  virtual std::optional<bool> AnimationSetting() const = 0;
  // The part of the screen not taken by panels, in screen coordinates.
  virtual Rect WorkArea() const = 0;
};

// The Qt implementations (in brv_qt); only main() makes them.
std::unique_ptr<TrayHost> MakeQtTrayHost();
std::unique_ptr<WindowServices> MakeQtWindowServices();

}  // namespace platform::ui
