// The Win32 backend of the UI layer: dialogs from our templates through the
// system's dialog manager, the notification area through Shell_NotifyIconW
// and the window services around it. The Windows main installs these; the
// toolkit start itself is platform::RunWithToolkit (platform/toolkit.h),
// which this backend implements on Windows.
#pragma once
#include <memory>

#include "platform/toolkit.h"
#include "platform/tray.h"

namespace platform::ui {

// The notification area of the taskbar (or of whatever shell hosts it).
std::unique_ptr<TrayHost> MakeWin32TrayHost();
// Hiding into the tray and coming back: owner window, show/hide, the
// outline animation, the desktop's animation setting and work area.
std::unique_ptr<WindowServices> MakeWin32WindowServices();

}  // namespace platform::ui
