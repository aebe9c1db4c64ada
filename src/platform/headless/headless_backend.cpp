/*
 * Implements the in-memory backend. Every host shares HeadlessWindowBase, which enters it in the
 * backend's window list on construction and removes it on destruction; AdvanceTime scans that list
 * for timers. The dialog host builds control states from the template at fixed 6×13 base units and
 * answers the dialog's queries from them. Its simulated user actions become command or
 * system-command messages sent to the dialog. Child hosts paint into their own surface, tooltip
 * hosts register under their owner, and shown message boxes, menus and modal dialogs are appended
 * to the backend's public records.
 */
#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace platform::headless {
namespace {

// Base units of the usual 8-point dialog font at 96 dpi.
constexpr ui::BaseUnits kUnits{6, 13};

}  // namespace

// ---- timers ---------------------------------------------------------------

HeadlessWindowBase::HeadlessWindowBase(HeadlessBackend& backend, ui::Window& window)
    : backend_(backend), window_(window) {
  backend_.windows_.push_back(this);
}

HeadlessWindowBase::~HeadlessWindowBase() {
  auto& list = backend_.windows_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool HeadlessWindowBase::StartTimer(unsigned id, unsigned milliseconds) {
  // Periods under 10 ms become 10; restarting an id replaces its timer, counting from the current
  // virtual time: StartTimer(1, 0) at time 50 is due at 60.
  const unsigned period = std::max(milliseconds, 10u);
  timers_[id] = Timer{period, backend_.now_ + period};
  return true;
}

void HeadlessWindowBase::StopTimer(unsigned id) { timers_.erase(id); }

// An unknown id reports 0.
unsigned HeadlessWindowBase::TimerPeriod(unsigned id) const {
  auto it = timers_.find(id);
  return it == timers_.end() ? 0 : it->second.period;
}

void HeadlessBackend::AdvanceTime(unsigned milliseconds) {
  const unsigned long long target = now_ + milliseconds;
  // Each round scans all timers afresh, because the handler of the previous one may start, stop or
  // remove timers and windows; with equal due times the first window in the list and its lowest id
  // win.
  for (;;) {
    HeadlessWindowBase* next = nullptr;
    unsigned nextId = 0;
    unsigned long long due = std::numeric_limits<unsigned long long>::max();
    for (HeadlessWindowBase* w : windows_) {
      for (const auto& [id, timer] : w->timers_) {
        if (timer.due < due) {
          due = timer.due;
          next = w;
          nextId = id;
        }
      }
    }
    // A timer due exactly at the target fires; one due later waits.
    if (next == nullptr || due > target) break;
    now_ = due;
    // The timer is rescheduled before its message is sent, so the handler sees the next due time
    // and may stop it; period 30 advanced by 100 from 0 fires at 30, 60 and 90.
    next->timers_[nextId].due += next->timers_[nextId].period;
    next->window_.SendMessage(msg::kTimer, nextId, 0);
  }
  // Time reaches the target even when no timer fired.
  now_ = target;
}

// The timer's due time is untouched and the window need not have such a timer.
void HeadlessBackend::FireTimer(ui::Window& window, unsigned id) { window.SendMessage(msg::kTimer, id, 0); }

// ---- dialog -----------------------------------------------------------------

HeadlessDialogHost::HeadlessDialogHost(HeadlessBackend& backend, ui::Dialog& dialog, const ui::DialogTemplate& tmpl)
    : HeadlessWindowBase(backend, dialog), dialog_(dialog) {
  // 200×100 dialog units give 300×163 pixels: 100·13/8 = 162.5 rounds to 163.
  const Rect size = ui::DluToPixels(ui::DluBox{0, 0, tmpl.box.cx, tmpl.box.cy}, kUnits);
  client_ = Rect{0, 0, size.Width(), size.Height()};
  hasSystemMenu_ = tmpl.systemMenu;
  // Only two items are put on the system menu, and only when the template asks for one.
  if (hasSystemMenu_) {
    systemMenu_.AppendItem(kSysMinimize, "Mi&nimize");
    systemMenu_.AppendItem(kSysClose, "&Close\tAlt+F4");
  }
  for (const ui::ControlTemplate& item : tmpl.items) {
    // Controls with id −1 cannot be reached by id; for a repeated id the later control replaces
    // the earlier.
    if (item.id == -1) continue;
    ControlState state;
    state.tmpl = item;
    state.rect = ui::DluToPixels(item.box, kUnits);
    state.text = item.text;
    controls_[item.id] = std::move(state);
  }
}

Rect HeadlessDialogHost::ScreenRect() const {
  // Centring is on a fixed 1024×768 screen: a client 300 wide starts at x 362.
  const int x = centered ? (1024 - client_.Width()) / 2 : 0;
  const int y = centered ? (768 - client_.Height()) / 2 : 0;
  return Rect{x, y, x + client_.Width(), y + client_.Height()};
}

const ControlState* HeadlessDialogHost::Control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

std::string HeadlessDialogHost::GetItemText(int id) const {
  const ControlState* c = Control(id);
  if (c == nullptr) return {};
  return c->text;
}

void HeadlessDialogHost::SetItemText(int id, std::string_view text) {
  // Setters on an unknown id do nothing.
  if (auto it = controls_.find(id); it != controls_.end()) it->second.text = std::string(text);
}

int HeadlessDialogHost::GetCheck(int id) const {
  const ControlState* c = Control(id);
  return c ? c->check : 0;
}

void HeadlessDialogHost::SetCheck(int id, int state) {
  if (auto it = controls_.find(id); it != controls_.end()) it->second.check = state;
}

int HeadlessDialogHost::ComboAddString(int id, std::string_view text) {
  auto it = controls_.find(id);
  if (it == controls_.end()) return -1;
  it->second.items.emplace_back(text);
  // Items are appended unsorted; the result is the new item's index.
  return static_cast<int>(it->second.items.size()) - 1;
}

int HeadlessDialogHost::ComboSetCurSel(int id, int index) {
  auto it = controls_.find(id);
  if (it == controls_.end()) return -1;
  ControlState& c = it->second;
  // An index out of range clears both the selection and the edit text and returns −1.
  if (index < 0 || index >= static_cast<int>(c.items.size())) {
    c.curSel = -1;
    c.text.clear();
    return -1;
  }
  c.curSel = index;
  // Selecting copies the item's text into the edit field.
  c.text = c.items[static_cast<std::size_t>(index)];
  return index;
}

int HeadlessDialogHost::ComboGetCurSel(int id) const {
  const ControlState* c = Control(id);
  return c ? c->curSel : -1;
}

int HeadlessDialogHost::ComboGetCount(int id) const {
  const ControlState* c = Control(id);
  return c ? static_cast<int>(c->items.size()) : 0;
}

std::string HeadlessDialogHost::ComboGetText(int id, int index) const {
  const ControlState* c = Control(id);
  if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) return {};
  return c->items[static_cast<std::size_t>(index)];
}

Rect HeadlessDialogHost::ItemRect(int id) const {
  const ControlState* c = Control(id);
  return c ? c->rect : Rect{};
}

void HeadlessDialogHost::BindControl(int id, ui::Control* control) {
  if (auto it = controls_.find(id); it != controls_.end()) it->second.bound = control;
}

// Nothing loops here: the test's script for this template id runs synchronously, and only an
// EndModal reached through it gives a result; otherwise the run returns −1.
int HeadlessDialogHost::RunModal() {
  visible = true;
  HeadlessBackend& backend = BackendRef();
  const int templateId = dialog_.Template().id;
  backend.modalDialogsShown.push_back(templateId);
  if (auto it = backend.modalScripts.find(templateId); it != backend.modalScripts.end()) it->second(*this);
  return ended ? result : -1;
}

void HeadlessDialogHost::EndModal(int r) {
  ended = true;
  result = r;
}

void HeadlessDialogHost::Command(int id, unsigned code) {
  dialog_.SendMessage(msg::kCommand, MakeWParam(static_cast<unsigned>(id), code), 0);
}

void HeadlessDialogHost::SendMouse(int id, unsigned message) {
  auto it = controls_.find(id);
  if (it == controls_.end()) return;
  ui::Msg m{message, 0, 0, Point{1, 1}};
  // The bound control sees the message first; when its filter returns true the button takes no
  // action.
  if (it->second.bound != nullptr && it->second.bound->PreTranslateMessage(m)) return;
  // The handler may have destroyed the dialog's controls: look again.
  it = controls_.find(id);
  if (it == controls_.end()) return;
  ControlState& c = it->second;
  // Only push buttons and push-like check boxes react to the mouse.
  const bool button = c.tmpl.kind == ui::ControlKind::PushButton || c.tmpl.kind == ui::ControlKind::PushLikeCheckBox;
  if (!button) return;
  // A down arms the button and only an armed up clicks; a push-like box toggles before the command
  // is sent, so the handler reads the new state.
  if (m.message == msg::kLButtonDown) {
    c.pressed = true;
  } else if (m.message == msg::kLButtonUp && c.pressed) {
    c.pressed = false;
    if (c.tmpl.kind == ui::ControlKind::PushLikeCheckBox) c.check = c.check ? 0 : 1;
    Command(id, notify::kClicked);
  }
  // A double click that reaches a button unchanged starts no click.
}

void HeadlessDialogHost::Click(int id) {
  SendMouse(id, msg::kLButtonDown);
  SendMouse(id, msg::kLButtonUp);
}

void HeadlessDialogHost::DoubleClick(int id) {
  SendMouse(id, msg::kLButtonDown);
  SendMouse(id, msg::kLButtonUp);
  // The double-click message neither arms nor clicks, so the sequence gives one kClicked, from the
  // first down and up.
  SendMouse(id, msg::kLButtonDblClk);
  SendMouse(id, msg::kLButtonUp);
}

void HeadlessDialogHost::PressEscape() { Command(kIdCancel, notify::kClicked); }
void HeadlessDialogHost::CloseBox() { Command(kIdCancel, notify::kClicked); }
// Alt+F4 goes as a system close command, whereas Escape and the close box send a click of the
// cancel id.
void HeadlessDialogHost::AltF4() { dialog_.SendMessage(msg::kSysCommand, kSysClose, 0); }

void HeadlessDialogHost::Mnemonic(char letter) {
  // The match ignores case and looks only at the first '&' of each text. Controls are scanned in
  // id order and the first match is clicked.
  const char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  for (auto& [id, c] : controls_) {
    const auto amp = c.text.find('&');
    if (amp == std::string::npos || amp + 1 >= c.text.size()) continue;
    if (std::tolower(static_cast<unsigned char>(c.text[amp + 1])) == wanted) {
      Click(id);
      return;
    }
  }
}

void HeadlessDialogHost::SelectComboItem(int id, int index) {
  // An out-of-range index sends no notification.
  if (ComboSetCurSel(id, index) < 0) return;
  Command(id, notify::kSelChange);
}

void HeadlessDialogHost::TypeComboText(int id, std::string_view text) {
  auto it = controls_.find(id);
  if (it == controls_.end()) return;
  // Typing replaces the edit text and leaves the list selection as it was.
  it->second.text = std::string(text);
  Command(id, notify::kEditChange);
}

void HeadlessDialogHost::ChooseSystemMenu(unsigned id) { dialog_.SendMessage(msg::kSysCommand, id, 0); }

// ---- child windows ----------------------------------------------------------

HeadlessChildHost::HeadlessChildHost(HeadlessBackend& backend, ui::Window& window, Rect r, int childId,
                                     bool clientEdge)
    : HeadlessWindowBase(backend, window), rect(r), id(childId) {
  // A client edge takes 2 pixels from each side: 100×50 gives a 96×46 client, never less than
  // zero.
  const int edge = clientEdge ? 2 : 0;
  client_ = Rect{0, 0, std::max(0, r.Width() - 2 * edge), std::max(0, r.Height() - 2 * edge)};
  screen = gdi::Surface(client_.Width(), client_.Height());
}

namespace {

class SurfacePaintContext : public ui::PaintContext {
 public:
  explicit SurfacePaintContext(gdi::Surface& target) : target_(target) {}

  // Each pixel is checked against both the target and the source, so either rectangle may reach
  // past its surface.
  void DrawSurface(const gdi::Surface& source, Rect dst, Point src) override {
    for (int y = 0; y < dst.Height(); ++y) {
      for (int x = 0; x < dst.Width(); ++x) {
        const int tx = dst.left + x, ty = dst.top + y, sx = src.x + x, sy = src.y + y;
        if (tx < 0 || ty < 0 || tx >= target_.Width() || ty >= target_.Height()) continue;
        if (sx < 0 || sy < 0 || sx >= source.Width() || sy >= source.Height()) continue;
        target_.Pixels()[static_cast<std::size_t>(ty) * target_.Width() + tx] = source.At(sx, sy);
      }
    }
  }
  // Icons draw nothing on the surface.
  void DrawIcon(Point) override {}
  void FillRect(Rect area, Color color) override {
    for (int y = std::max(0, area.top); y < std::min(target_.Height(), area.bottom); ++y)
      for (int x = std::max(0, area.left); x < std::min(target_.Width(), area.right); ++x)
        target_.Pixels()[static_cast<std::size_t>(y) * target_.Width() + x] = gdi::ToPixel(color);
  }

 private:
  gdi::Surface& target_;
};

}  // namespace

void HeadlessChildHost::Paint() {
  // Each paint draws over what the surface already holds; nothing is cleared first.
  SurfacePaintContext dc(screen);
  Owner().OnPaint(dc);
}

// Leaving the backend's map means ToolTipOf finds nothing for this owner afterwards.
HeadlessToolTipHost::~HeadlessToolTipHost() { backend_.tips_.erase(&owner_); }

void HeadlessToolTipHost::UpdateTipText(unsigned toolId, std::string text) {
  if (auto it = tools.find(toolId); it != tools.end()) it->second.text = std::move(text);
}

// ---- backend ----------------------------------------------------------------

class HeadlessHiddenHost : public ui::WindowHost, public HeadlessWindowBase {
 public:
  // A hidden host runs timers but is never visible and has empty rectangles.
  HeadlessHiddenHost(HeadlessBackend& backend, ui::Window& window) : HeadlessWindowBase(backend, window) {}
  bool SetTimer(unsigned id, unsigned ms) override { return StartTimer(id, ms); }
  void KillTimer(unsigned id) override { StopTimer(id); }
  void Invalidate() override {}
  Rect ClientRect() const override { return {}; }
  Rect ScreenRect() const override { return {}; }
  bool IsVisible() const override { return false; }
};

HeadlessBackend::HeadlessBackend() = default;
HeadlessBackend::~HeadlessBackend() = default;

std::unique_ptr<ui::DialogHost> HeadlessBackend::CreateDialogHost(ui::Dialog& dialog, const ui::DialogTemplate& tmpl) {
  return std::make_unique<HeadlessDialogHost>(*this, dialog, tmpl);
}

std::unique_ptr<ui::WindowHost> HeadlessBackend::CreateChildHost(ui::Window& window, ui::Window& /*parent*/, Rect rect,
                                                                 int id, bool clientEdge) {
  return std::make_unique<HeadlessChildHost>(*this, window, rect, id, clientEdge);
}

std::unique_ptr<ui::WindowHost> HeadlessBackend::CreateHiddenHost(ui::Window& window) {
  return std::make_unique<HeadlessHiddenHost>(*this, window);
}

std::unique_ptr<ui::ToolTipHost> HeadlessBackend::CreateToolTipHost(ui::Control& owner) {
  auto host = std::make_unique<HeadlessToolTipHost>(*this, owner);
  // A second host for the same owner replaces the first in the map.
  tips_[&owner] = host.get();
  return host;
}

int HeadlessBackend::MessageBox(std::string_view text, std::string_view caption, ui::MessageBoxIcon icon) {
  messageBoxes.push_back(MessageBoxRecord{std::string(text), std::string(caption), icon});
  // Every message box is answered with OK.
  return kIdOk;
}

void HeadlessBackend::TrackPopupMenu(ui::Menu& menu, Point /*at*/, ui::Window& owner) {
  // As on the real toolkit, the owner brings the items up to date first.
  owner.SendMessage(msg::kInitMenuPopup, reinterpret_cast<WParam>(&menu), 0);
  std::string shown;
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    const ui::Menu::Item* item = menu.ItemAt(i);
    if (!shown.empty()) shown += '|';
    // Separators show as "-", checked items get a "[x]" prefix, and items are joined by '|', as in
    // "&Open|-|[x]Grid".
    shown += item->separator ? std::string("-") : (item->checked ? "[x]" : "") + item->text;
  }
  popupMenusShown.push_back(shown);
  // Without a callback nothing is chosen; a chosen id is sent as a command with notification code
  // 0.
  const unsigned chosen = onPopupMenu ? onPopupMenu(menu) : 0;
  if (chosen != 0) owner.SendMessage(msg::kCommand, MakeWParam(chosen, 0), 0);
}

HeadlessDialogHost* HeadlessBackend::DialogHostOf(const ui::Dialog& dialog) const {
  // Null when the dialog has no host or its host is not a headless dialog host.
  return dynamic_cast<HeadlessDialogHost*>(dialog.Host());
}

HeadlessWindowBase* HeadlessBackend::HostOf(const ui::Window& window) const {
  return dynamic_cast<HeadlessWindowBase*>(window.Host());
}

HeadlessToolTipHost* HeadlessBackend::ToolTipOf(const ui::Control& owner) const {
  auto it = tips_.find(&owner);
  return it == tips_.end() ? nullptr : it->second;
}

}  // namespace platform::headless
