// The notification-area icon of a window, kept there when the tray host
// comes back or the work area changes, and taken away with the object; and
// the class-wide operations that hide a window into the notification area
// and bring it back.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/menu.h"
#include "platform/tray.h"
#include "platform/types.h"
#include "platform/window.h"

// The longest tooltip the icon carries, in bytes of UTF-8.
inline constexpr std::size_t kTrayTipMaxBytes = 127;

// The message number of the "TaskbarCreated" broadcast, taken once at
// start-up and kept for the life of the process.
extern const unsigned taskbarCreatedMessage;

// The never-shown window that owns a window while it is in the tray; its
// window is made on the first DetachFromTaskbar and lives until exit.
extern platform::ui::Window hiddenOwnerWindow;

class CSystemTray : public platform::ui::Window {
 public:
  CSystemTray() = default;
  ~CSystemTray() override;

  // Adds the icon; owner receives `callbackMessage` for mouse actions on it.
  // Returns whether the tray host took the icon.
  bool Create(platform::ui::Window* owner, unsigned callbackMessage, const std::string& tip, int icon, unsigned id);
  // Takes the icon away; returns whether it is gone.
  bool RemoveIcon();
  // Adds the icon again when an add is owed and the icon is meant to show.
  void ReinstallIcon();
  // Whether the icon is in a notification area at this moment: not after a
  // failed add, nor while the tray host that had it is gone.
  bool IsIconShownNow() const;

  // The default reaction to the icon's callback message: the popup of
  // menu `id` on a right-button release, the target window to the
  // foreground on a double click. 0 for another icon or no target window.
  virtual platform::LResult HandleIconNotification(platform::WParam wParam, platform::LParam lParam);
  // Called with the popup just before it is shown.
  virtual void PrepareMenu(platform::ui::Menu& menu);
  // A fresh copy of the popup: the first submenu of menu `id`, prepared;
  // null when the menu cannot be loaded or has no first submenu.
  std::unique_ptr<platform::ui::Menu> LoadPopup();
  // The window that receives the popup's commands.
  platform::ui::Window* GetTargetWindow() const;

  platform::LResult OnTaskbarCreated(platform::WParam wParam, platform::LParam lParam);
  void OnSettingChange(unsigned flags, std::string_view section);
  platform::LResult WindowProc(unsigned message, platform::WParam wParam, platform::LParam lParam) override;

  // Class-wide: usable without an icon.
  static bool HideToTray(platform::ui::Window& window, bool forceAnimation);
  static void ShowFromTray(platform::ui::Window& window, bool forceAnimation);
  static platform::Rect GetTrayAreaRect();
  static bool DetachFromTaskbar(platform::ui::Window& window);
  static bool IsWindowAnimationOn();

  platform::ui::TrayIcon iconData;
  bool iconEnabled = false;      // notification icons exist on this desktop
  bool iconHidden = true;        // the icon is not in the notification area
  bool iconRemoved = true;       // deleted or never added
  bool reinstallPending = false; // an add is owed
  platform::ui::TrayFields creationFlags = platform::ui::TrayFields::None;
};
