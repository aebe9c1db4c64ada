// Test doubles of the tray host and the window services: every call is
// recorded, the answers are set by the test, and a test can click the icon.
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/tray.h"

namespace platform::headless {

class ScriptedTrayHost : public ui::TrayHost {
 public:
  enum class Op { Add, Modify, Delete };
  struct Call {
    Op op;
    ui::TrayIcon icon;  // for a delete: owner and id only
  };

  bool AddIcon(const ui::TrayIcon& icon) override;
  bool ModifyIcon(const ui::TrayIcon& icon) override;
  bool DeleteIcon(const ui::Window* owner, unsigned id) override;
  std::optional<Rect> IconArea() const override { return iconArea; }
  bool IconShown(const ui::Window* owner, unsigned id) const override {
    return hostPresent && shown_.count({owner, id}) != 0;
  }

  int Count(Op op) const;
  bool Shown() const { return !shown_.empty(); }
  // The shown icon's data (the program has one icon); null when none.
  const ui::TrayIcon* Icon() const;
  // A mouse action on the shown icon, delivered as the host delivers it.
  // Returns the owner's answer, or nullopt when no icon is shown.
  std::optional<LResult> Mouse(unsigned mouseMessage);

  // The answers of the next adds, in order; then addSucceeds.
  std::deque<bool> addResults;
  bool addSucceeds = true;
  bool deleteSucceeds = true;
  // False while the host has gone away: the icons it had are not shown.
  bool hostPresent = true;
  std::optional<Rect> iconArea;
  std::vector<Call> calls;

 private:
  std::map<std::pair<const ui::Window*, unsigned>, ui::TrayIcon> shown_;
};

class ScriptedWindowServices : public ui::WindowServices {
 public:
  std::unique_ptr<ui::WindowHost> CreateOwnerHost() override;
  void SetOwner(ui::Window& window, ui::Window* owner) override;
  bool SetVisible(ui::Window& window, bool visible) override;
  void Redraw(ui::Window& window) override;
  void Activate(ui::Window& window) override;
  void AnimateOutline(Rect from, Rect to) override;
  std::optional<bool> AnimationSetting() const override { return animationSetting; }
  Rect WorkArea() const override { return workArea; }

  // The services' steps in order: "animate", "owner hidden", "owner none",
  // "hide", "show", "redraw", "activate window", "activate hidden".
  std::vector<std::string> log;
  std::vector<std::pair<Rect, Rect>> animations;  // from, to
  bool ownerHostFails = false;
  std::optional<bool> animationSetting;
  Rect workArea{0, 0, 1024, 740};

 private:
  std::string NameOf(const ui::Window& window) const;
  std::vector<const ui::WindowHost*> ownerHosts_;
};

}  // namespace platform::headless
