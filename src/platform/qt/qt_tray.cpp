// Notification-area icons over QSystemTrayIcon: a StatusNotifierItem where a
// watcher runs on the session bus, an XEmbed tray icon otherwise.
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <map>
#include <memory>
#include <utility>

#include "platform/qt/qt_paint.h"
#include "platform/tray.h"

namespace platform::qt {
namespace {

// Coarse on purpose: a tray host coming back is noticed within seconds.
constexpr int kHostPollMs = 2000;

// A StatusNotifierItem host keeps the icon's place to itself; an XEmbed
// tray gives it as soon as the icon is docked, and only a docked icon can be
// clicked.
bool ServedAsStatusNotifier(const QSystemTrayIcon& icon) { return icon.geometry().isEmpty(); }

// The mouse message an activation of the icon stands for.
unsigned MouseMessageOf(QSystemTrayIcon::ActivationReason reason, bool statusNotifier) {
  switch (reason) {
    case QSystemTrayIcon::DoubleClick:
      return msg::kLButtonDblClk;
    case QSystemTrayIcon::Context:
      return msg::kRButtonUp;
    case QSystemTrayIcon::Trigger:
      // StatusNotifierItem hosts know no double click: their "activate",
      // one click, is the icon's main action, which here is the double
      // click's restore.
      return statusNotifier ? msg::kLButtonDblClk : msg::kLButtonUp;
    case QSystemTrayIcon::MiddleClick:
      return msg::kMButtonUp;
    default:
      return msg::kNull;
  }
}

class QtTrayHost : public ui::TrayHost {
 public:
  QtTrayHost() : available_(QSystemTrayIcon::isSystemTrayAvailable()) {
    // Qt tells nothing when a tray host goes or comes, so its availability
    // is read on a coarse timer; a host that has come back is announced as
    // "TaskbarCreated", as the program's windows expect.
    poll_.setTimerType(Qt::VeryCoarseTimer);
    poll_.setInterval(kHostPollMs);
    QObject::connect(&poll_, &QTimer::timeout, [this] { CheckHost(); });
    poll_.start();
    for (QScreen* screen : QGuiApplication::screens()) WatchWorkArea(screen);
    QObject::connect(qApp, &QGuiApplication::screenAdded, &poll_, [this](QScreen* screen) { WatchWorkArea(screen); });
  }

  bool AddIcon(const ui::TrayIcon& data) override {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    const Key key{data.owner, data.id};
    if (auto it = icons_.find(key); it != icons_.end()) {
      it->second.icon->show();
      return true;
    }
    Entry& entry = icons_[key];
    entry.data = data;
    entry.icon = std::make_unique<QSystemTrayIcon>();
    Apply(entry, data);
    entry.icon->show();
    return true;
  }

  bool ModifyIcon(const ui::TrayIcon& data) override {
    auto it = icons_.find(Key{data.owner, data.id});
    if (it == icons_.end()) return false;
    Apply(it->second, data);
    return true;
  }

  bool DeleteIcon(const ui::Window* owner, unsigned id) override {
    // Destroying the icon takes it off the tray and drops its queued clicks.
    return icons_.erase(Key{owner, id}) != 0;
  }

  std::optional<Rect> IconArea() const override {
    // An XEmbed tray gives the icon's place; a StatusNotifierItem host does not.
    for (const auto& [key, entry] : icons_) {
      const QRect r = entry.icon->geometry();
      if (r.isValid() && !r.isEmpty()) return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    return std::nullopt;
  }

 private:
  using Key = std::pair<const ui::Window*, unsigned>;
  struct Entry {
    ui::TrayIcon data;
    std::unique_ptr<QSystemTrayIcon> icon;
  };

  static void Apply(Entry& entry, const ui::TrayIcon& data) {
    QSystemTrayIcon& icon = *entry.icon;
    // The program has one picture, in every size the host may ask for.
    if (Has(data.fields, ui::TrayFields::Icon)) icon.setIcon(ProgramIcon());
    if (Has(data.fields, ui::TrayFields::Tip)) {
      entry.data.tip = data.tip;
      icon.setToolTip(QString::fromUtf8(data.tip.data(), static_cast<qsizetype>(data.tip.size())));
    }
    if (Has(data.fields, ui::TrayFields::Message)) {
      entry.data.callbackMessage = data.callbackMessage;
      QObject::disconnect(&icon, &QSystemTrayIcon::activated, nullptr, nullptr);
      ui::Window* owner = data.owner;
      const unsigned id = data.id;
      const unsigned message = data.callbackMessage;
      // Queued, as a posted message: the popup a right click opens then
      // starts after the click's own handling has finished.
      QObject::connect(
          &icon, &QSystemTrayIcon::activated, &icon,
          [owner, id, message, &icon](QSystemTrayIcon::ActivationReason reason) {
            const unsigned mouse = MouseMessageOf(reason, ServedAsStatusNotifier(icon));
            if (mouse != msg::kNull) owner->SendMessage(message, id, static_cast<LParam>(mouse));
          },
          Qt::QueuedConnection);
    }
  }

  void CheckHost() {
    const bool now = QSystemTrayIcon::isSystemTrayAvailable();
    const bool cameBack = now && !available_;
    available_ = now;
    if (cameBack) ui::BroadcastMessage(ui::RegisterWindowMessage(ui::kTaskbarCreatedName), 0, 0);
  }

  void WatchWorkArea(QScreen* screen) {
    QObject::connect(screen, &QScreen::availableGeometryChanged, &poll_,
                     [] { ui::BroadcastMessage(msg::kSettingChange, ui::kSettingWorkArea, 0); });
  }

  std::map<Key, Entry> icons_;
  QTimer poll_;
  bool available_;
};

}  // namespace
}  // namespace platform::qt

namespace platform::ui {

std::unique_ptr<TrayHost> MakeQtTrayHost() { return std::make_unique<qt::QtTrayHost>(); }

}  // namespace platform::ui
