// An in-memory UI backend for tests: controls hold their texts and states,
// time is virtual and advanced by the test, and everything shown (message
// boxes, menus, dialogs, style sheets) is recorded.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/ui_backend.h"

namespace platform::headless {

class HeadlessBackend;

// Timers on virtual time, shared by every headless window.
class HeadlessWindowBase {
 public:
  HeadlessWindowBase(HeadlessBackend& backend, ui::Window& window);
  virtual ~HeadlessWindowBase();
  HeadlessWindowBase(const HeadlessWindowBase&) = delete;
  HeadlessWindowBase& operator=(const HeadlessWindowBase&) = delete;

  bool StartTimer(unsigned id, unsigned milliseconds);
  void StopTimer(unsigned id);
  bool HasTimer(unsigned id) const { return timers_.count(id) != 0; }
  unsigned TimerPeriod(unsigned id) const;
  ui::Window& Owner() const { return window_; }
  HeadlessBackend& BackendRef() const { return backend_; }

 private:
  friend class HeadlessBackend;
  struct Timer {
    unsigned period;
    unsigned long long due;
  };
  HeadlessBackend& backend_;
  ui::Window& window_;
  std::map<unsigned, Timer> timers_;
};

struct ControlState {
  ui::ControlTemplate tmpl;
  Rect rect;  // pixels, dialog client coordinates
  std::string text;
  int check = 0;
  std::vector<std::string> items;
  int curSel = -1;
  ui::Control* bound = nullptr;
  bool pressed = false;
};

class HeadlessDialogHost : public ui::DialogHost, public HeadlessWindowBase {
 public:
  HeadlessDialogHost(HeadlessBackend& backend, ui::Dialog& dialog, const ui::DialogTemplate& tmpl);

  // WindowHost
  bool SetTimer(unsigned id, unsigned ms) override { return StartTimer(id, ms); }
  void KillTimer(unsigned id) override { StopTimer(id); }
  void Invalidate() override { ++invalidations; }
  Rect ClientRect() const override { return client_; }
  Rect ScreenRect() const override;
  bool IsIconic() const override { return iconic; }
  bool IsVisible() const override { return visible; }

  // DialogHost
  bool HasItem(int id) const override { return controls_.count(id) != 0; }
  std::string GetItemText(int id) const override;
  void SetItemText(int id, std::string_view text) override;
  int GetCheck(int id) const override;
  void SetCheck(int id, int state) override;
  int ComboAddString(int id, std::string_view text) override;
  int ComboSetCurSel(int id, int index) override;
  int ComboGetCurSel(int id) const override;
  int ComboGetCount(int id) const override;
  std::string ComboGetText(int id, int index) const override;
  Rect ItemRect(int id) const override;
  void BindControl(int id, ui::Control* control) override;
  ui::Menu* SystemMenu() override { return hasSystemMenu_ ? &systemMenu_ : nullptr; }
  void CenterWindow() override { centered = true; }
  int RunModal() override;
  void EndModal(int result) override;
  void ShowWindow(bool on) override { visible = on; }

  // What a user does.
  void SendMouse(int id, unsigned message);  // through the bound control's filter
  void Click(int id);                        // button down and up
  void DoubleClick(int id);                  // down, up, double click, up
  void PressEscape();
  void CloseBox();
  void AltF4();
  void Mnemonic(char letter);                // Alt + the underlined letter of a button
  void SelectComboItem(int id, int index);   // as the user picks from the list
  void TypeComboText(int id, std::string_view text);
  void ChooseSystemMenu(unsigned id);

  const ControlState* Control(int id) const;
  const ui::Dialog& Dialog() const { return dialog_; }

  bool visible = false;
  bool iconic = false;
  bool centered = false;
  bool ended = false;
  int result = -1;
  int invalidations = 0;

 private:
  void Command(int id, unsigned code);
  ui::Dialog& dialog_;
  std::map<int, ControlState> controls_;
  Rect client_;
  ui::Menu systemMenu_;
  bool hasSystemMenu_ = false;
};

class HeadlessChildHost : public ui::WindowHost, public HeadlessWindowBase {
 public:
  HeadlessChildHost(HeadlessBackend& backend, ui::Window& window, Rect rect, int id, bool clientEdge);
  bool SetTimer(unsigned id, unsigned ms) override { return StartTimer(id, ms); }
  void KillTimer(unsigned id) override { StopTimer(id); }
  void Invalidate() override { ++invalidations; }
  Rect ClientRect() const override { return client_; }
  Rect ScreenRect() const override { return rect; }
  // Runs the window's painting onto `screen`, as the toolkit would.
  void Paint();

  Rect rect;
  int id;
  int invalidations = 0;
  gdi::Surface screen;

 private:
  Rect client_;
};

class HeadlessToolTipHost : public ui::ToolTipHost {
 public:
  HeadlessToolTipHost(HeadlessBackend& backend, const ui::Control& owner) : backend_(backend), owner_(owner) {}
  ~HeadlessToolTipHost() override;
  void Activate(bool on) override { active = on; }
  void SetMaxTipWidth(int pixels) override { maxWidth = pixels; }
  int GetToolCount() const override { return static_cast<int>(tools.size()); }
  void AddTool(unsigned toolId, Rect area, std::string text) override { tools[toolId] = {area, std::move(text)}; }
  void UpdateTipText(unsigned toolId, std::string text) override;
  void RelayEvent(const ui::Msg& message) override { relayed.push_back(message.message); }

  struct Tool {
    Rect area;
    std::string text;
  };
  bool active = false;
  int maxWidth = -1;
  std::map<unsigned, Tool> tools;
  std::vector<unsigned> relayed;

 private:
  HeadlessBackend& backend_;
  const ui::Control& owner_;
};

class HeadlessBackend : public ui::Backend {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  std::unique_ptr<ui::DialogHost> CreateDialogHost(ui::Dialog& dialog, const ui::DialogTemplate& tmpl) override;
  std::unique_ptr<ui::WindowHost> CreateChildHost(ui::Window& window, ui::Window& parent, Rect rect, int id,
                                                  bool clientEdge) override;
  std::unique_ptr<ui::WindowHost> CreateHiddenHost(ui::Window& window) override;
  std::unique_ptr<ui::ToolTipHost> CreateToolTipHost(ui::Control& owner) override;
  int MessageBox(std::string_view text, std::string_view caption, ui::MessageBoxIcon icon) override;
  void TrackPopupMenu(ui::Menu& menu, Point at, ui::Window& owner) override;
  Point GetCursorPos() const override { return cursor; }
  void SetForegroundWindow(ui::Window& window) override { foreground.push_back(&window); }
  void ApplyStyleSheet(const std::string& sheet) override { styleSheets.push_back(sheet); }

  // Virtual time: fires every timer that falls due, in time order.
  void AdvanceTime(unsigned milliseconds);
  unsigned long long Now() const { return now_; }
  // Fires one timer of a window at once, as if it had fallen due.
  static void FireTimer(ui::Window& window, unsigned id);

  HeadlessDialogHost* DialogHostOf(const ui::Dialog& dialog) const;
  HeadlessWindowBase* HostOf(const ui::Window& window) const;
  HeadlessToolTipHost* ToolTipOf(const ui::Control& owner) const;

  struct MessageBoxRecord {
    std::string text;
    std::string caption;
    ui::MessageBoxIcon icon;
  };
  std::vector<MessageBoxRecord> messageBoxes;
  std::vector<std::string> styleSheets;
  std::vector<ui::Window*> foreground;
  std::vector<int> modalDialogsShown;  // template ids, in order
  Point cursor{100, 100};
  // Decides what a popup menu returns: the command id chosen, 0 for none.
  std::function<unsigned(ui::Menu&)> onPopupMenu;
  std::vector<std::string> popupMenusShown;  // texts of the shown menus' items, joined
  // Runs while a modal dialog of this template id is shown.
  std::map<int, std::function<void(HeadlessDialogHost&)>> modalScripts;

 private:
  friend class HeadlessWindowBase;
  friend class HeadlessToolTipHost;
  unsigned long long now_ = 0;
  std::vector<HeadlessWindowBase*> windows_;
  std::map<const ui::Control*, HeadlessToolTipHost*> tips_;
};

}  // namespace platform::headless
