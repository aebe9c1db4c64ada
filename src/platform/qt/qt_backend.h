// The Qt Widgets backend of the UI layer. Only files in this folder see Qt.
#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>

#include "platform/ui_backend.h"

namespace platform::qt {

// Timers by id for one window, on Qt's coarse timers so that timers of
// equal period share their wake-ups.
class TimerSet : public QObject {
 public:
  explicit TimerSet(ui::Window& window) : window_(window) {}
  bool Start(unsigned id, unsigned milliseconds);
  void Stop(unsigned id);
  void StopAll();

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  ui::Window& window_;
  std::map<unsigned, int> qtIds_;  // our id -> Qt's id
};

// A host that has a widget (dialogs and child windows).
class WidgetHost {
 public:
  virtual ~WidgetHost() = default;
  virtual QWidget* Widget() const = 0;
};

// The widget of a window of ours, or null when it has none.
QWidget* WidgetOf(const ui::Window& window);

class QtBackend : public ui::Backend {
 public:
  std::unique_ptr<ui::DialogHost> CreateDialogHost(ui::Dialog& dialog, const ui::DialogTemplate& tmpl) override;
  std::unique_ptr<ui::WindowHost> CreateChildHost(ui::Window& window, ui::Window& parent, Rect rect, int id,
                                                  bool clientEdge) override;
  std::unique_ptr<ui::WindowHost> CreateHiddenHost(ui::Window& window) override;
  std::unique_ptr<ui::ToolTipHost> CreateToolTipHost(ui::Control& owner) override;
  int MessageBox(std::string_view text, std::string_view caption, ui::MessageBoxIcon icon) override;
  void TrackPopupMenu(ui::Menu& menu, Point at, ui::Window& owner) override;
  Point GetCursorPos() const override;
  void SetForegroundWindow(ui::Window& window) override;
  void ApplyStyleSheet(const std::string& sheet) override;
};

// The session asks the program to end: open menus and message boxes close,
// and every dialog whose loop runs ends (innermost first) as its
// OnEndSession says. A dialog whose loop starts later ends at once.
void EndSession();
bool SessionEnding();

// Builds a Qt menu mirroring one of ours; each action carries its command id.
void FillQMenu(class QMenu& target, const ui::Menu& source);

// The point a tray host named for a menu it asked the program to open: the
// next cursor query answers it once, in place of the pointer's position
// (nullopt takes an unused answer back).
void AnswerNextCursorQuery(std::optional<QPoint> point);

}  // namespace platform::qt
