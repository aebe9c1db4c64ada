// Notification-area icons over QSystemTrayIcon: a StatusNotifierItem where a
// watcher runs on the session bus, an XEmbed tray icon otherwise.
#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_paint.h"
#include "platform/tray.h"

// QtDBus calls these hooks with each method call to the program's exported
// objects, on the main thread and before the call is handled. Its
// StatusNotifierItem passes a host's ContextMenu(x, y) on without the point;
// the hook is where the point can still be read.
void qDBusAddSpyHook(void (*hook)(const QDBusMessage&));

namespace platform::qt {
namespace {

// The point of the host's latest ContextMenu call, until its activation
// comes through.
std::optional<QPoint> hostMenuPoint;

void NoteHostMenuPoint(const QDBusMessage& call) {
  if (call.interface() != QLatin1String("org.kde.StatusNotifierItem") || call.member() != QLatin1String("ContextMenu"))
    return;
  const QList<QVariant> args = call.arguments();
  if (args.size() != 2) return;
  // The host speaks in the screen's pixels, the toolkit's popups in its
  // own, scaled ones.
  const qreal ratio = qApp->devicePixelRatio();
  hostMenuPoint = QPoint(qRound(args[0].toInt() / ratio), qRound(args[1].toInt() / ratio));
}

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

// Whether a StatusNotifierItem host is registered with a watcher on the
// session bus now. Qt makes the same check once, the first time it is asked
// about the tray, and from then on serves every icon that way or through
// XEmbed.
bool StatusNotifierHostOnBus() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage get = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
  constexpr int kAnswerMs = 2000;
  const QDBusMessage answer = bus.call(get, QDBus::Block, kAnswerMs);
  if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return false;
  return answer.arguments().front().value<QDBusVariant>().variant().toBool();
}

// Brings an exported menu's items to the state of `source` (check marks
// and enabling); false when the two differ in their items, and the
// menu must be built again.
bool SyncQMenu(QMenu& target, const ui::Menu& source) {
  const QList<QAction*> actions = target.actions();
  if (actions.size() != source.GetMenuItemCount()) return false;
  for (int i = 0; i < source.GetMenuItemCount(); ++i) {
    const ui::Menu::Item& item = *source.ItemAt(i);
    QAction& action = *actions[i];
    if (item.separator != action.isSeparator() || (item.popup != nullptr) != (action.menu() != nullptr)) return false;
    if (item.separator) continue;
    if (item.popup) {
      if (!SyncQMenu(*action.menu(), *item.popup)) return false;
      continue;
    }
    if (action.data().toUInt() != item.id) return false;
    // A host draws a check box for a checkable item, empty or marked.
    action.setCheckable(item.checked || item.checkable);
    action.setChecked(item.checked);
    action.setEnabled(item.enabled);
  }
  return true;
}

class QtTrayHost : public ui::TrayHost {
 public:
  QtTrayHost()
      : statusNotifier_(StatusNotifierHostOnBus()), available_(QSystemTrayIcon::isSystemTrayAvailable()) {
    // Qt tells nothing when a tray host goes or comes, so its availability
    // is read on a coarse timer; a host that has come back is announced as
    // "TaskbarCreated", as the program's windows expect.
    poll_.setTimerType(Qt::VeryCoarseTimer);
    poll_.setInterval(kHostPollMs);
    QObject::connect(&poll_, &QTimer::timeout, [this] { CheckHost(); });
    poll_.start();
    for (QScreen* screen : QGuiApplication::screens()) WatchWorkArea(screen);
    QObject::connect(qApp, &QGuiApplication::screenAdded, &poll_, [this](QScreen* screen) { WatchWorkArea(screen); });
    if (statusNotifier_) {
      static const bool hooked = (qDBusAddSpyHook(&NoteHostMenuPoint), true);
      (void)hooked;
    }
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
    if (statusNotifier_ && data.menu) ExportMenu(entry);
    // The icon's own window (or its registration with a StatusNotifierItem
    // host) is made when the event loop next runs, which at start-up is
    // right after the main window has been shown: creating it, sending it
    // its pictures and asking the tray to dock it would otherwise delay the
    // main window. A tray docks an icon when it gets to it anyway; an icon
    // deleted before then is never shown.
    QSystemTrayIcon* icon = entry.icon.get();
    QTimer::singleShot(0, icon, [icon] { icon->show(); });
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

  bool IconShown(const ui::Window* owner, unsigned id) const override {
    auto it = icons_.find(Key{owner, id});
    if (it == icons_.end() || !it->second.icon->isVisible()) return false;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    // An XEmbed icon shows once the tray has docked it and given it a place.
    return statusNotifier_ || !it->second.icon->geometry().isEmpty();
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
    // Declared before the icon so that the icon, which refers to it, goes first.
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<QSystemTrayIcon> icon;
  };

  // On a StatusNotifierItem host the host shows the menu: Qt exports the
  // icon's context menu over com.canonical.dbusmenu. Each time the host is
  // about to open it, the owner brings a fresh copy up to date, as before a
  // popup of its own; a chosen item goes to the owner as a command. An
  // XEmbed tray never gets a context menu: there Qt would open it on the
  // right button by itself, beside the owner's own popup.
  static void ExportMenu(Entry& entry) {
    entry.menu = std::make_unique<QMenu>();
    QMenu& menu = *entry.menu;
    const ui::TrayMenuSource source = entry.data.menu;
    ui::Window* owner = entry.data.owner;
    const auto refresh = [&menu, source, owner] {
      std::unique_ptr<ui::Menu> fresh = source();
      if (!fresh) return;
      owner->SendMessage(msg::kInitMenuPopup, reinterpret_cast<WParam>(fresh.get()), 0);
      if (!SyncQMenu(menu, *fresh)) {
        menu.clear();
        FillQMenu(menu, *fresh);
        SyncQMenu(menu, *fresh);
      }
    };
    // Some hosts read the menu as the icon appears, before any opening.
    refresh();
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, refresh);
    // Queued, as after a popup of its own has closed: the host's call
    // returns first, and a command that opens a modal box (About) does not
    // hold the host's call until the box is closed.
    QObject::connect(
        &menu, &QMenu::triggered, &menu,
        [owner](QAction* action) {
          if (owner->HasWindow()) owner->SendMessage(msg::kCommand, MakeWParam(action->data().toUInt(), 0), 0);
        },
        Qt::QueuedConnection);
    entry.icon->setContextMenu(&menu);
  }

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
            // A host that asked for the menu named where it wants it: the
            // popup opens there rather than at the pointer.
            if (reason == QSystemTrayIcon::Context && hostMenuPoint) AnswerNextCursorQuery(*hostMenuPoint);
            hostMenuPoint.reset();
            if (mouse != msg::kNull) owner->SendMessage(message, id, static_cast<LParam>(mouse));
            AnswerNextCursorQuery(std::nullopt);
          },
          Qt::QueuedConnection);
    }
  }

  void CheckHost() {
    const bool now = QSystemTrayIcon::isSystemTrayAvailable();
    const bool cameBack = now && !available_;
    available_ = now;
    if (!cameBack) return;
    ui::BroadcastMessage(ui::RegisterWindowMessage(ui::kTaskbarCreatedName), 0, 0);
  }

  void WatchWorkArea(QScreen* screen) {
    QObject::connect(screen, &QScreen::availableGeometryChanged, &poll_,
                     [] { ui::BroadcastMessage(msg::kSettingChange, ui::kSettingWorkArea, 0); });
  }

  std::map<Key, Entry> icons_;
  QTimer poll_;
  const bool statusNotifier_;  // icons are StatusNotifierItems, not XEmbed icons
  bool available_;
};

}  // namespace
}  // namespace platform::qt

namespace platform::ui {

std::unique_ptr<TrayHost> MakeQtTrayHost() { return std::make_unique<qt::QtTrayHost>(); }

}  // namespace platform::ui
