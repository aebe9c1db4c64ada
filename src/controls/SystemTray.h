// The notification-area icon. (Interface only for now; the icon itself
// comes with the tray work.)
#pragma once
#include <string>

#include "platform/types.h"
#include "platform/window.h"

class CSystemTray : public platform::ui::Window {
 public:
  CSystemTray() = default;
  ~CSystemTray() override = default;

  bool Create(platform::ui::Window* owner, unsigned callbackMessage, const std::string& tip, int iconId, unsigned id);
  bool RemoveIcon();
  virtual platform::LResult HandleIconNotification(platform::WParam wParam, platform::LParam lParam);

  static bool HideToTray(platform::ui::Window& window, bool forceAnimation);
  static void ShowFromTray(platform::ui::Window& window, bool forceAnimation);
};
