/*
 * Fakes the tray host and the window services. Every tray call is appended to calls, and the icons
 * whose add succeeded are kept by owner and id, so modify, delete, IconShown and Mouse see only
 * those. The window services write one log string per step. A window is named "hidden" there when
 * its host came from CreateOwnerHost, and "window" otherwise.
 */
#include "platform/headless/scripted_tray.h"

#include <algorithm>

#include "platform/dialog.h"

namespace platform::headless {

bool ScriptedTrayHost::AddIcon(const ui::TrayIcon& icon) {
  calls.push_back(Call{Op::Add, icon});
  // Queued results are used up one per add before addSucceeds applies again, and a failed add
  // leaves no icon shown.
  bool ok = addSucceeds;
  if (!addResults.empty()) {
    ok = addResults.front();
    addResults.pop_front();
  }
  if (ok) shown_[{icon.owner, icon.id}] = icon;
  return ok;
}

bool ScriptedTrayHost::ModifyIcon(const ui::TrayIcon& icon) {
  calls.push_back(Call{Op::Modify, icon});
  // Succeeds only for an icon already shown; the stored icon data stays as it was added.
  return shown_.count({icon.owner, icon.id}) != 0;
}

bool ScriptedTrayHost::DeleteIcon(const ui::Window* owner, unsigned id) {
  ui::TrayIcon which;
  which.owner = const_cast<ui::Window*>(owner);
  which.id = id;
  calls.push_back(Call{Op::Delete, which});
  // With deleteSucceeds false the call is still recorded and the icon stays shown.
  if (!deleteSucceeds) return false;
  return shown_.erase({owner, id}) != 0;
}

int ScriptedTrayHost::Count(Op op) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [op](const Call& c) { return c.op == op; }));
}

// shown_ is ordered by owner pointer and then id, so with several icons this returns the one with
// the smallest key.
const ui::TrayIcon* ScriptedTrayHost::Icon() const { return shown_.empty() ? nullptr : &shown_.begin()->second; }

std::optional<LResult> ScriptedTrayHost::Mouse(unsigned mouseMessage) {
  const ui::TrayIcon* icon = Icon();
  if (icon == nullptr || icon->owner == nullptr) return std::nullopt;
  // Delivered as the owner's callback message, with the icon id as the first parameter and the
  // mouse message as the second.
  return icon->owner->SendMessage(icon->callbackMessage, icon->id, static_cast<LParam>(mouseMessage));
}

std::unique_ptr<ui::WindowHost> ScriptedWindowServices::CreateOwnerHost() {
  if (ownerHostFails) return nullptr;
  auto host = std::make_unique<ui::InertWindowHost>();
  ownerHosts_.push_back(host.get());
  return host;
}

std::string ScriptedWindowServices::NameOf(const ui::Window& window) const {
  // ownerHosts_ holds only raw pointers from CreateOwnerHost, so the comparison is by address
  // alone.
  const bool owner = std::find(ownerHosts_.begin(), ownerHosts_.end(), window.Host()) != ownerHosts_.end();
  return owner ? "hidden" : "window";
}

void ScriptedWindowServices::SetOwner(ui::Window& /*window*/, ui::Window* owner) {
  log.push_back(owner == nullptr ? "owner none" : "owner " + NameOf(*owner));
}

bool ScriptedWindowServices::SetVisible(ui::Window& window, bool visible) {
  log.push_back(visible ? "show" : "hide");
  // Only a window hosted by a DialogHost is really shown or hidden; any other window still logs
  // the step but gets false.
  auto* dialog = dynamic_cast<ui::DialogHost*>(window.Host());
  if (dialog == nullptr) return false;
  dialog->ShowWindow(visible);
  return true;
}

void ScriptedWindowServices::Redraw(ui::Window& /*window*/) { log.push_back("redraw"); }

void ScriptedWindowServices::Activate(ui::Window& window) { log.push_back("activate " + NameOf(window)); }

void ScriptedWindowServices::AnimateOutline(Rect from, Rect to) {
  log.push_back("animate");
  animations.emplace_back(from, to);
}

}  // namespace platform::headless
