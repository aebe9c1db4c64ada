// Child windows of the program's own class (the graph) and hidden windows.
#include <QFrame>
#include <QPaintEvent>
#include <QPainter>

#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_paint.h"

namespace platform::qt {
namespace {

class ChildWidget : public QFrame {
 public:
  ChildWidget(ui::Window& window, QWidget* parent) : QFrame(parent), window_(window) {
    // The window paints every pixel itself: no background, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The frame is drawn only where it was asked for: the graph's steps
    // update the inside alone, and drawing the frame through a style sheet
    // costs as much as the picture even where it is clipped away.
    if (!contentsRect().contains(event->rect())) QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setClipRect(contentsRect());
    PainterContext dc(painter, contentsRect().topLeft());
    window_.OnPaint(dc);
  }

 private:
  ui::Window& window_;
};

class QtChildHost : public ui::WindowHost, public WidgetHost {
 public:
  QtChildHost(ui::Window& window, QWidget* parent, Rect rect, bool clientEdge)
      : timers_(window), widget_(new ChildWidget(window, parent)) {
    if (clientEdge) {
      widget_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      widget_->setLineWidth(2);
    }
    widget_->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    widget_->show();
  }
  ~QtChildHost() override {
    timers_.StopAll();
    delete widget_.data();  // owned by its parent too; gone already if the parent went first
  }

  QWidget* Widget() const override { return widget_.data(); }
  bool SetTimer(unsigned id, unsigned ms) override { return timers_.Start(id, ms); }
  void KillTimer(unsigned id) override { timers_.Stop(id); }
  void Invalidate() override {
    // The frame never changes: repainting it would only add to the pixels
    // sent to the display at every step of the graph.
    if (widget_) widget_->update(widget_->contentsRect());
  }
  Rect ClientRect() const override {
    if (!widget_) return {};
    const QRect r = widget_->contentsRect();
    return Rect{0, 0, r.width(), r.height()};
  }
  Rect ScreenRect() const override {
    if (!widget_) return {};
    const QPoint p = widget_->mapToGlobal(QPoint(0, 0));
    return Rect{p.x(), p.y(), p.x() + widget_->width(), p.y() + widget_->height()};
  }

 private:
  TimerSet timers_;
  QPointer<ChildWidget> widget_;
};

class QtHiddenHost : public ui::WindowHost {
 public:
  explicit QtHiddenHost(ui::Window& window) : timers_(window) {}
  ~QtHiddenHost() override { timers_.StopAll(); }
  bool SetTimer(unsigned id, unsigned ms) override { return timers_.Start(id, ms); }
  void KillTimer(unsigned id) override { timers_.Stop(id); }
  void Invalidate() override {}
  Rect ClientRect() const override { return {}; }
  Rect ScreenRect() const override { return {}; }
  bool IsVisible() const override { return false; }

 private:
  TimerSet timers_;
};

}  // namespace

std::unique_ptr<ui::WindowHost> QtBackend::CreateChildHost(ui::Window& window, ui::Window& parent, Rect rect,
                                                           int /*id*/, bool clientEdge) {
  QWidget* parentWidget = WidgetOf(parent);
  if (parentWidget == nullptr) return nullptr;
  return std::make_unique<QtChildHost>(window, parentWidget, rect, clientEdge);
}

std::unique_ptr<ui::WindowHost> QtBackend::CreateHiddenHost(ui::Window& window) {
  return std::make_unique<QtHiddenHost>(window);
}

}  // namespace platform::qt
