// Child windows of the program's own class (the graph) and hidden windows.
#include <QFrame>
#include <QPainter>
#include <QWindow>
#include <cstdint>
#include <span>

#include "platform/picture_change.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_paint.h"

namespace platform::qt {
namespace {

// The picture of a child window is kept and compared with the next one at
// each invalidation: only the pixels that changed are repainted and sent to
// the display (never the frame; nothing at all when the picture is the same).
class ChildWidget : public QFrame {
 public:
  ChildWidget(ui::Window& window, QWidget* parent) : QFrame(parent), window_(window) {
    // The window paints every pixel itself: no background, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  void Refresh() {
    const QWindow* native = window()->windowHandle();
    if (native == nullptr || !native->isExposed() || picture_.isNull()) {
      // Nothing on screen to compare with: the next paint draws it all.
      stale_ = true;
      update(contentsRect());
      return;
    }
    QImage next = Render();
    const QRect changed = ChangedPart(picture_, next);
    picture_ = std::move(next);
    if (!changed.isEmpty()) update(changed.translated(contentsRect().topLeft()));
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    if (stale_ || picture_.size() != contentsRect().size()) {
      picture_ = Render();
      stale_ = false;
    }
    QPainter(this).drawImage(contentsRect().topLeft(), picture_);
  }

 private:
  QImage Render() {
    QImage image(contentsRect().size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    PainterContext dc(painter, QPoint(0, 0));
    window_.OnPaint(dc);
    return image;
  }

  static QRect ChangedPart(const QImage& before, const QImage& after) {
    if (before.size() != after.size()) return after.rect();
    const auto pixels = static_cast<std::size_t>(after.width()) * static_cast<std::size_t>(after.height());
    const std::span<const std::uint32_t> was(reinterpret_cast<const std::uint32_t*>(before.constBits()), pixels);
    const std::span<const std::uint32_t> now(reinterpret_cast<const std::uint32_t*>(after.constBits()), pixels);
    const Rect r = gdi::ChangedArea(was, now, after.width(), after.height());
    return QRect(r.left, r.top, r.Width(), r.Height());
  }

  ui::Window& window_;
  QImage picture_;     // the picture shown, or about to be
  bool stale_ = true;  // picture_ must be drawn again before it is shown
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
    if (widget_) widget_->Refresh();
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
