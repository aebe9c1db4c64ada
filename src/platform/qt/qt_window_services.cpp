// Hiding into the tray and coming back on Qt: unmapping that leaves a modal
// run going, the moving outline, the desktop's animation setting.
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRegion>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QVariantAnimation>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>

#include "platform/qt/qt_backend.h"
#include "platform/tray.h"

namespace platform::qt {
namespace {

constexpr int kAnimationMs = 200;
constexpr int kOutlineWidth = 2;

QRect ToQRect(Rect r) { return QRect(r.left, r.top, r.Width(), r.Height()); }


// A frame of a few pixels, above everything, that takes no input. The
// shape mask makes it a frame without a compositor.
class OutlineWidget : public QWidget {
 public:
  OutlineWidget()
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void MoveTo(const QRect& r) {
    setGeometry(r);
    setMask(QRegion(0, 0, r.width(), r.height()) -
            QRegion(kOutlineWidth, kOutlineWidth, r.width() - 2 * kOutlineWidth, r.height() - 2 * kOutlineWidth));
    // Raised once, as it appears: raising it again at every step restacks
    // it over a popup menu opened meanwhile, and Qt then closes that menu
    // at once (a right click on the icon just after hiding did nothing).
    if (!isVisible()) {
      show();
      raise();
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), palette().color(QPalette::Highlight)); }
};

bool DesktopIs(const char* name) {
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  return desktops != nullptr && QString::fromUtf8(desktops).split(':').contains(QString::fromUtf8(name), Qt::CaseInsensitive);
}

// KDE keeps a duration factor; 0 switches animations off.
std::optional<bool> KdeAnimationSetting() {
  const QString file = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, "kdeglobals");
  if (file.isEmpty()) return std::nullopt;
  const QSettings settings(file, QSettings::IniFormat);
  const QVariant factor = settings.value("KDE/AnimationDurationFactor");
  if (!factor.isValid()) return std::nullopt;
  return factor.toDouble() > 0.0;
}

// GNOME and its relatives keep a switch in their settings database.
std::optional<bool> GnomeAnimationSetting() {
  if (QStandardPaths::findExecutable("gsettings").isEmpty()) return std::nullopt;
  QProcess gsettings;
  gsettings.start("gsettings", {"get", "org.gnome.desktop.interface", "enable-animations"});
  if (!gsettings.waitForFinished(500) || gsettings.exitCode() != 0) return std::nullopt;
  const QByteArray answer = gsettings.readAllStandardOutput().trimmed();
  if (answer == "true") return true;
  if (answer == "false") return false;
  return std::nullopt;
}

class QtWindowServices : public ui::WindowServices {
 public:
  std::unique_ptr<ui::WindowHost> CreateOwnerHost() override { return std::make_unique<ui::InertWindowHost>(); }

  void SetOwner(ui::Window& /*window*/, ui::Window* /*owner*/) override {
    // Taskbars list mapped top-level windows only: the unmap of SetVisible
    // takes the window off the taskbar, and mapping it puts it back.
  }

  bool SetVisible(ui::Window& window, bool visible) override {
    QWidget* widget = WidgetOf(window);
    if (widget == nullptr || !widget->isWindow()) return false;
    if (visible) {
      // After the unmap below, the widget's show/hide bookkeeping makes
      // widget->show() do nothing: map the native window the same way.
      QWindow* native = widget->windowHandle();
      if (native != nullptr && !native->isVisible()) {
        // Mapped as a modal window again, it would block the tray icon's
        // own window from then on: no popup, no double click while shown.
        // The modal run was never ended, so the mark is only put back.
        const Qt::WindowModality modality = native->modality();
        native->setModality(Qt::NonModal);
        native->setVisible(true);
        native->setModality(modality);
      } else {
        widget->show();
      }
      return true;
    }
    // Hiding the widget itself would end a dialog's modal run; unmapping
    // its native window leaves the run going.
    if (QWindow* native = widget->windowHandle()) native->setVisible(false);
    return true;
  }

  void Redraw(ui::Window& window) override {
    if (QWidget* widget = WidgetOf(window)) widget->repaint();
  }

  void Activate(ui::Window& window) override {
    if (QWidget* widget = WidgetOf(window)) {
      widget->raise();
      widget->activateWindow();
    }
  }

  void AnimateOutline(Rect from, Rect to) override {
    // Wayland gives clients no global positions: nothing to move between.
    if (QGuiApplication::platformName().startsWith("wayland")) return;
    if (from.Width() <= 0 || from.Height() <= 0 || to.Width() <= 0 || to.Height() <= 0) return;
    if (!outline_) {
      outline_ = std::make_unique<OutlineWidget>();
      animation_ = std::make_unique<QVariantAnimation>();
      animation_->setDuration(kAnimationMs);
      QObject::connect(animation_.get(), &QVariantAnimation::valueChanged, outline_.get(),
                       [this](const QVariant& value) { outline_->MoveTo(value.toRect()); });
      QObject::connect(animation_.get(), &QVariantAnimation::finished, outline_.get(), [this] { outline_->hide(); });
    }
    animation_->stop();
    animation_->setStartValue(ToQRect(from));
    animation_->setEndValue(ToQRect(to));
    animation_->start();
  }

  std::optional<bool> AnimationSetting() const override {
    if (DesktopIs("KDE")) return KdeAnimationSetting();
    for (const char* desktop : {"GNOME", "Unity", "Cinnamon", "Budgie", "Pantheon"}) {
      if (DesktopIs(desktop)) return GnomeAnimationSetting();
    }
    return std::nullopt;
  }

  Rect WorkArea() const override {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {};
    const QRect r = screen->availableGeometry();
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  }

 private:
  // The animation is declared after the outline so that it goes first.
  std::unique_ptr<OutlineWidget> outline_;
  std::unique_ptr<QVariantAnimation> animation_;
};

}  // namespace
}  // namespace platform::qt

namespace platform::ui {

std::unique_ptr<WindowServices> MakeQtWindowServices() { return std::make_unique<qt::QtWindowServices>(); }

}  // namespace platform::ui
