// The main window's side of the tray icon: the icon's creation, its
// callback, hiding into the tray and the check marks of popups.
#include "app/DruvexApp.h"
#include "app/DruvexDlg.h"
#include "platform/skin.h"
#include "res/resource_ids.h"

using platform::LParam;
using platform::LResult;
using platform::WParam;
using platform::ui::CmdUI;
using platform::ui::Menu;

void CDruvexDlg::CreateTrayIcon() {
  trayIcon.Create(this, WM_TRAYNOTIFY, res::kProductName, mainIcon, kTrayIconId);
}

LResult CDruvexDlg::OnTrayIconNotify(WParam wParam, LParam lParam) {
  if (lParam == platform::msg::kLButtonDblClk) {
    CSystemTray::ShowFromTray(*this, false);
    // The skin is applied again to the window that has come back.
    if (CDruvexApp* app = CDruvexApp::Current(); app != nullptr && app->skinEngine)
      app->skinEngine->InvokeHelper(platform::kSkinApply);
  }
  return trayIcon.HandleIconNotification(wParam, lParam);
}

void CDruvexDlg::OnMinimize() {
  SavePreferences();
  // With no icon in the notification area nothing could bring the window
  // back: it stays where it is. That holds too while the tray host that had
  // the icon is gone; once a host has taken the icon again, it hides.
  if (!trayIcon.IsIconShownNow()) return;
  CSystemTray::HideToTray(*this, false);
}

namespace {

// An item that opens a submenu stands for the first item of that submenu;
// 0 when that first item is a separator or opens a further submenu.
unsigned FirstCommandOf(const Menu& popup, int position) {
  const Menu* sub = popup.GetSubMenu(position);
  if (sub == nullptr) return platform::ui::kSeparatorId;
  const unsigned first = sub->GetMenuItemID(0);
  return first == platform::ui::kPopupId ? platform::ui::kSeparatorId : first;
}

}  // namespace

void CDruvexDlg::OnInitMenuPopup(Menu& popup, unsigned /*index*/, bool /*sysMenu*/) {
  // A dialog gets no automatic update of menu items: each command's update
  // handler sets its item here, before the popup shows. The popup being
  // tracked is its own parent; the window has no menu bar.
  CmdUI state;
  state.menu = &popup;
  state.parentMenu = &popup;
  state.indexMax = popup.GetMenuItemCount();
  for (state.index = 0; state.index < state.indexMax; ++state.index) {
    state.id = popup.GetMenuItemID(state.index);
    if (state.id == platform::ui::kSeparatorId) continue;
    state.handled = false;
    if (state.id == platform::ui::kPopupId) {
      state.id = FirstCommandOf(popup, state.index);
      if (state.id == platform::ui::kSeparatorId) continue;
      // A submenu whose first command nobody answers cannot be used.
      if (!UpdateCommandUI(state)) state.Enable(false);
    } else {
      UpdateCommandUI(state);  // unanswered items keep their state
    }
    // A handler that removed items: go back by as many and past the items
    // that carry the same command, and walk to the new end.
    const int count = popup.GetMenuItemCount();
    if (count < state.indexMax) {
      state.index -= state.indexMax - count;
      while (state.index + 1 < count && popup.GetMenuItemID(state.index + 1) == state.id) ++state.index;
    }
    state.indexMax = count;
  }
}
