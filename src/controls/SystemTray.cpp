#include "controls/SystemTray.h"

bool CSystemTray::Create(platform::ui::Window* /*owner*/, unsigned /*callbackMessage*/, const std::string& /*tip*/,
                         int /*iconId*/, unsigned /*id*/) {
  return false;
}

bool CSystemTray::RemoveIcon() { return true; }

platform::LResult CSystemTray::HandleIconNotification(platform::WParam /*wParam*/, platform::LParam /*lParam*/) {
  return 0;
}

bool CSystemTray::HideToTray(platform::ui::Window& /*window*/, bool /*forceAnimation*/) { return false; }

void CSystemTray::ShowFromTray(platform::ui::Window& /*window*/, bool /*forceAnimation*/) {}
