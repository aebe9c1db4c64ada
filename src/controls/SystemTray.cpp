#include "controls/SystemTray.h"

#include <memory>

#include "platform/services.h"
#include "platform/ui_backend.h"
#include "platform/utf8.h"
#include "res/resources.h"

using platform::LParam;
using platform::LResult;
using platform::Rect;
using platform::WParam;
using platform::ui::TrayFields;
using platform::ui::TrayHost;
using platform::ui::Window;
using platform::ui::WindowServices;
namespace msg = platform::msg;

namespace {

unsigned RegisterTaskbarCreated() {
  // Broadcasting to nobody makes the list of live windows exist now, before
  // hiddenOwnerWindow below, so that the list outlives it at exit.
  platform::ui::BroadcastMessage(msg::kNull, 0, 0);
  return platform::ui::RegisterWindowMessage(platform::ui::kTaskbarCreatedName);
}

// The last fallback of the tray area: a box in the work area's corner.
constexpr int kTrayBoxWidth = 150;
constexpr int kTrayBoxHeight = 30;

bool HostInstalled() { return platform::Installed<TrayHost>(); }

}  // namespace

const unsigned taskbarCreatedMessage = RegisterTaskbarCreated();
platform::ui::Window hiddenOwnerWindow;

CSystemTray::~CSystemTray() {
  RemoveIcon();
  DestroyWindow();
}

bool CSystemTray::Create(Window* owner, unsigned callbackMessage, const std::string& tip, int icon, unsigned id) {
  // Without a tray host service this desktop has no notification icons.
  iconEnabled = HostInstalled();
  if (!iconEnabled) return false;

  // Only broadcasts reach this window; without it the icon still works,
  // since the owner receives the icon's messages.
  AttachHost(platform::ui::CurrentBackend().CreateHiddenHost(*this));

  iconData = platform::ui::TrayIcon{};
  iconData.owner = owner != nullptr ? owner : this;
  iconData.id = id;
  iconData.fields = TrayFields::Message | TrayFields::Icon | TrayFields::Tip;
  iconData.callbackMessage = callbackMessage;
  iconData.icon = icon;
  iconData.tip = tip.substr(0, platform::utf8::CutLength(tip, kTrayTipMaxBytes));
  // Hosts that show the menu themselves get the same popup as the right
  // click's; its commands go to the owner just the same.
  iconData.menu = [this] { return LoadPopup(); };

  iconHidden = false;
  creationFlags = iconData.fields;
  const bool added = platform::Use<TrayHost>().AddIcon(iconData);
  iconHidden = iconRemoved = reinstallPending = !added;
  return added;
}

bool CSystemTray::RemoveIcon() {
  reinstallPending = false;
  if (!iconEnabled || iconRemoved) return true;
  // A tray host service that is gone has taken its icons with it.
  if (!HostInstalled()) {
    iconHidden = iconRemoved = true;
    return true;
  }
  iconData.fields = TrayFields::None;
  if (platform::Use<TrayHost>().DeleteIcon(iconData.owner, iconData.id)) iconHidden = iconRemoved = true;
  return iconRemoved;
}

void CSystemTray::ReinstallIcon() {
  if (!reinstallPending || iconHidden) return;
  iconData.fields = creationFlags;
  const bool added = HostInstalled() && platform::Use<TrayHost>().AddIcon(iconData);
  iconHidden = reinstallPending = !added;
}

bool CSystemTray::IsIconShownNow() const {
  return iconEnabled && !iconHidden && HostInstalled() &&
         platform::Use<TrayHost>().IconShown(iconData.owner, iconData.id);
}

LResult CSystemTray::OnTaskbarCreated(WParam /*wParam*/, LParam /*lParam*/) {
  reinstallPending = true;
  ReinstallIcon();
  return 0;
}

void CSystemTray::OnSettingChange(unsigned flags, std::string_view /*section*/) {
  Window::DefWindowProc(msg::kSettingChange, flags, 0);
  if (flags != platform::ui::kSettingWorkArea) return;
  reinstallPending = !iconHidden;
  ReinstallIcon();
}

LResult CSystemTray::WindowProc(unsigned message, WParam wParam, LParam lParam) {
  if (message == taskbarCreatedMessage) return OnTaskbarCreated(wParam, lParam);
  if (message == msg::kSettingChange) {
    const char* section = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
    OnSettingChange(static_cast<unsigned>(wParam), section);
    return 0;
  }
  return Window::WindowProc(message, wParam, lParam);
}

Window* CSystemTray::GetTargetWindow() const {
  // The icon's owner is the application's main window; a window that is
  // gone receives nothing.
  Window* owner = iconData.owner;
  return owner != nullptr && owner->HasWindow() ? owner : nullptr;
}

void CSystemTray::PrepareMenu(platform::ui::Menu& /*menu*/) {}

std::unique_ptr<platform::ui::Menu> CSystemTray::LoadPopup() {
  // A fresh copy for every popup, so each one starts from the resource.
  std::unique_ptr<platform::ui::Menu> menu = res::LoadMenu(static_cast<int>(iconData.id));
  if (!menu || menu->GetSubMenu(0) == nullptr) return nullptr;
  std::unique_ptr<platform::ui::Menu> popup = std::move(menu->ItemAt(0)->popup);
  PrepareMenu(*popup);
  return popup;
}

LResult CSystemTray::HandleIconNotification(WParam wParam, LParam lParam) {
  if (wParam != iconData.id) return 0;
  Window* target = GetTargetWindow();
  if (target == nullptr) return 0;
  platform::ui::Backend& backend = platform::ui::CurrentBackend();

  switch (platform::LowWord(static_cast<std::uintptr_t>(lParam))) {
    case msg::kRButtonUp: {
      const std::unique_ptr<platform::ui::Menu> popup = LoadPopup();
      if (!popup) return 0;
      const platform::Point at = backend.GetCursorPos();
      backend.SetForegroundWindow(*target);
      // The toolkit's popup closes by itself on a click elsewhere or Esc;
      // no message needs to follow it.
      backend.TrackPopupMenu(*popup, at, *target);
      break;
    }
    case msg::kLButtonDblClk:
      backend.SetForegroundWindow(*target);
      break;
    default:
      break;
  }
  return 1;
}

bool CSystemTray::DetachFromTaskbar(Window& window) {
  WindowServices& services = platform::Use<WindowServices>();
  if (!hiddenOwnerWindow.HasWindow()) {
    hiddenOwnerWindow.AttachHost(services.CreateOwnerHost());
    if (!hiddenOwnerWindow.HasWindow()) return false;
  }
  services.SetOwner(window, &hiddenOwnerWindow);
  return true;
}

bool CSystemTray::HideToTray(Window& window, bool forceAnimation) {
  WindowServices& services = platform::Use<WindowServices>();
  if (forceAnimation || IsWindowAnimationOn()) services.AnimateOutline(window.GetWindowRect(), GetTrayAreaRect());
  DetachFromTaskbar(window);  // without an owner the window keeps its taskbar button, and still hides
  return services.SetVisible(window, false);
}

void CSystemTray::ShowFromTray(Window& window, bool forceAnimation) {
  WindowServices& services = platform::Use<WindowServices>();
  if (forceAnimation || IsWindowAnimationOn()) {
    const Rect windowRect = window.GetWindowRect();
    const Rect trayRect = GetTrayAreaRect();
    services.SetOwner(window, nullptr);
    services.AnimateOutline(trayRect, windowRect);
  } else {
    services.SetOwner(window, nullptr);
  }
  services.SetVisible(window, true);
  services.Redraw(window);
  if (hiddenOwnerWindow.HasWindow()) services.Activate(hiddenOwnerWindow);
  services.Activate(window);
  platform::ui::CurrentBackend().SetForegroundWindow(window);
}

Rect CSystemTray::GetTrayAreaRect() {
  if (HostInstalled()) {
    if (const std::optional<Rect> icon = platform::Use<TrayHost>().IconArea()) return *icon;
  }
  const Rect work = platform::Use<WindowServices>().WorkArea();
  return Rect{work.right - kTrayBoxWidth, work.bottom - kTrayBoxHeight, work.right, work.bottom};
}

bool CSystemTray::IsWindowAnimationOn() {
  // A setting that cannot be read counts as off: desktops that keep none
  // (neither KDE's nor GNOME's) hide and restore without the outline.
  return platform::Use<WindowServices>().AnimationSetting().value_or(false);
}
