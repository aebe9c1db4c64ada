// Dialogs from templates on Qt widgets.
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <vector>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_paint.h"

namespace platform::qt {
namespace {

// The 52 ASCII letters, capitals then small ones; their summed advance in the dialog font is the
// width measure UnitsOf hands to BaseUnitsFromFont.
constexpr const char* kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// "MS Shell Dlg" names the desktop's dialog font: its sans-serif family.
QFont DialogFont(const ui::DialogTemplate& tmpl) {
  // Starting from the desktop's general font keeps its other attributes; only the family (unless
  // the template names the desktop's own) and the size are replaced.
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  if (tmpl.fontName != "MS Shell Dlg") font.setFamily(QString::fromStdString(tmpl.fontName));
  // The template's point size always wins, also when the family was kept.
  font.setPointSize(tmpl.pointSize);
  return font;
}

// The height passed on is the font metrics' line height, measured on the same font the dialog and
// its controls are given in Build.
ui::BaseUnits UnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  return ui::BaseUnitsFromFont(metrics.horizontalAdvance(QString::fromLatin1(kLetters)), metrics.height());
}

// Our Rect holds right and bottom edges, QRect a width and height: Rect{10, 20, 110, 50} becomes
// QRect(10, 20, 100, 30).
QRect ToQRect(Rect r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// Any button but the right one, the middle one included, gives the left-button messages; every
// other event type, a move among them, gives kMouseMove.
unsigned MouseMessage(const QMouseEvent& e, QEvent::Type type) {
  const bool right = e.button() == Qt::RightButton;
  switch (type) {
    case QEvent::MouseButtonPress:
      return right ? msg::kRButtonDown : msg::kLButtonDown;
    case QEvent::MouseButtonRelease:
      return right ? msg::kRButtonUp : msg::kLButtonUp;
    case QEvent::MouseButtonDblClick:
      return right ? msg::kRButtonDblClk : msg::kLButtonDblClk;
    default:
      return msg::kMouseMove;
  }
}

class DialogWidget;

// Passes a bound control's mouse messages through its filter first.
class ControlFilter : public QObject {
 public:
  // Holds a reference to the entry's bound pointer, not its value, so a later BindControl is seen
  // at once; the entry must therefore stay where it is in the map. The filter is a child of the
  // widget and goes with it.
  ControlFilter(QObject* parent, ui::Control*& bound) : QObject(parent), bound_(bound) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // An unbound control gets all its events as usual.
    if (bound_ == nullptr) return false;
    ui::Msg m;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        m.message = MouseMessage(*e, event->type());
        // The position is relative to the watched widget, truncated to whole pixels.
        m.pt = Point{static_cast<int>(e->position().x()), static_cast<int>(e->position().y())};
        break;
      }
      // The pointer leaving the control becomes ui::kMouseLeave, with no point.
      case QEvent::Leave:
        m.message = ui::kMouseLeave;
        break;
      default:
        return false;
    }
    // PreTranslateMessage may rewrite the message, so the one it started as is kept for the check
    // below; a true answer swallows the event.
    const unsigned original = m.message;
    if (bound_->PreTranslateMessage(m)) return true;
    // A double click left as it is starts no click of the button's own.
    if (original == msg::kLButtonDblClk && m.message == msg::kLButtonDblClk) return true;
    (void)watched;
    // Anything else goes on to the widget, which then clicks as it would unfiltered.
    return false;
  }

 private:
  ui::Control*& bound_;
};

// A value field changes every second. While it is drawn over a
// transparent background, each new value repaints the group box and the
// dialog behind it too. When the style sheet gives the field a solid
// background, the field is filled with it before it is drawn, which makes
// it opaque to the toolkit: a new value then repaints the field alone. The
// style sheet turns the filling off whenever it polishes the field, so it
// is turned on again after each polish.
class FillWhenStyled : public QObject {
 public:
  // Parented to the field, so the filter is deleted with it.
  explicit FillWhenStyled(QWidget* field) : QObject(field) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only the polish decides the filling; every other event passes untouched.
    if (event->type() != QEvent::Polish) return false;
    // The field polishes itself while it handles the event: let it, then
    // look at the result.
    static_cast<QObject*>(watched)->event(event);
    auto* field = static_cast<QWidget*>(watched);
    // The brush the style sheet left in the field's palette for its background role.
    const QBrush& background = field->palette().brush(field->backgroundRole());
    // Filling goes off again when the style gives no solid, opaque background, so a transparent
    // field never paints over what lies behind it.
    field->setAutoFillBackground(field->testAttribute(Qt::WA_StyledBackground) &&
                                 background.style() == Qt::SolidPattern && background.isOpaque());
    // The event was already delivered above; letting it through would polish the field a second
    // time and turn the filling off again.
    return true;
  }
};

// One addressable control: its kind from the template, its widget (owned by the dialog widget),
// and the control whose PreTranslateMessage sees its mouse events, null until BindControl.
struct ControlEntry {
  ui::ControlKind kind;
  QWidget* widget = nullptr;
  ui::Control* bound = nullptr;
};

// Until ending is set, Esc and the close button only ask the dialog for its cancel command; once
// EndModal or the host's destructor sets it, they close the window as a QDialog would.
class DialogWidget : public QDialog {
 public:
  DialogWidget(ui::Dialog& dialog, QWidget* parent) : QDialog(parent), dialog_(dialog) {}
  ui::Dialog& dialog_;
  // Points at the host's systemMenu_ when the template asks for one; null leaves ShowSystemMenu
  // doing nothing.
  ui::Menu* systemMenu = nullptr;
  bool ending = false;

 protected:
  void reject() override {
    // Esc: the dialog decides, through its cancel command.
    if (ending) {
      QDialog::reject();
      return;
    }
    dialog_.SendMessage(msg::kCommand, MakeWParam(kIdCancel, notify::kClicked), 0);
  }
  void closeEvent(QCloseEvent* event) override {
    if (ending) {
      event->accept();
      return;
    }
    // The window stays open: the dialog's cancel handler decides, and may end it through EndModal.
    event->ignore();
    dialog_.SendMessage(msg::kCommand, MakeWParam(kIdCancel, notify::kClicked), 0);
  }
  // A right click on the dialog that no child takes opens the system menu at the pointer.
  void contextMenuEvent(QContextMenuEvent* event) override { ShowSystemMenu(event->globalPos()); }
  // Enter presses the focused push button, or else asks the dialog for its
  // OK command; the dialog decides what that does.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        // The animated click emits clicked a moment later, which sends the button's own command
        // through the connection made in MakeControl.
        button->animateClick();
      } else {
        dialog_.SendMessage(msg::kCommand, MakeWParam(kIdOk, notify::kClicked), 0);
      }
      return;
    }
    QDialog::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent* event) override {
    // The base class paints the background first; the dialog's own drawing goes on top, with
    // widget and client coordinates the same.
    QDialog::paintEvent(event);
    QPainter painter(this);
    PainterContext dc(painter, QPoint(0, 0));
    dialog_.OnPaint(dc);
  }

 public:
  void ShowSystemMenu(QPoint at) {
    if (systemMenu == nullptr) return;
    QMenu menu(this);
    FillQMenu(menu, *systemMenu);
    QAction* chosen = menu.exec(at);
    // The chosen id is sent as the whole WParam, without a notification code.
    if (chosen != nullptr) dialog_.SendMessage(msg::kSysCommand, chosen->data().toUInt(), 0);
  }
};

class QtDialogHost : public ui::DialogHost, public WidgetHost {
 public:
  // The dialog's parent window, when it has a widget, becomes the QDialog's parent; otherwise the
  // dialog is a top-level window.
  QtDialogHost(ui::Dialog& dialog, const ui::DialogTemplate& tmpl) : dialog_(dialog), timers_(dialog) {
    QWidget* parent = dialog.ParentWindow() ? WidgetOf(*dialog.ParentWindow()) : nullptr;
    widget_ = std::make_unique<DialogWidget>(dialog, parent);
    // Build needs widget_ set, since every control is made as its child.
    Build(tmpl);
  }
  ~QtDialogHost() override {
    timers_.StopAll();
    // From here on, closes reaching the widget while it is deleted with widget_ are accepted
    // instead of sending a cancel command to a dialog that is going.
    widget_->ending = true;
  }

  QWidget* Widget() const override { return widget_.get(); }

  bool SetTimer(unsigned id, unsigned ms) override { return timers_.Start(id, ms); }
  void KillTimer(unsigned id) override { timers_.Stop(id); }
  void Invalidate() override { widget_->update(); }
  Rect ClientRect() const override { return Rect{0, 0, widget_->width(), widget_->height()}; }
  // The frame's geometry, title bar included, unlike ClientRect.
  Rect ScreenRect() const override {
    const QRect r = widget_->frameGeometry();
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  }
  bool IsIconic() const override { return widget_->isMinimized(); }
  bool IsVisible() const override { return widget_->isVisible(); }
  Point IconSize() const override { return Point{32, 32}; }

  // Only controls whose template id was not -1 are in the map.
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
  // An unknown id is ignored; a null control unbinds, and the filter then passes every event on.
  void BindControl(int id, ui::Control* control) override {
    if (auto it = controls_.find(id); it != controls_.end()) it->second.bound = control;
  }
  ui::Menu* SystemMenu() override { return hasSystemMenu_ ? &systemMenu_ : nullptr; }
  void CenterWindow() override;
  int RunModal() override;
  void EndModal(int result) override {
    // Set before done, so the reject that done may cause closes the window instead of asking for a
    // cancel command again.
    widget_->ending = true;
    widget_->done(result);
  }
  void ShowWindow(bool visible) override { widget_->setVisible(visible); }
  void EndSession() { dialog_.OnEndSession(); }
  void DefaultSysCommand(unsigned id) override {
    // The low four bits of the id are ignored; minimize is the only system command carried out
    // here, all others do nothing.
    if ((id & 0xFFF0u) == kSysMinimize) widget_->showMinimized();
  }

 private:
  void Build(const ui::DialogTemplate& tmpl);
  QWidget* MakeControl(const ui::ControlTemplate& item);
  template <class W>
  W* As(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : qobject_cast<W*>(it->second.widget);
  }

  ui::Dialog& dialog_;
  TimerSet timers_;
  std::unique_ptr<DialogWidget> widget_;
  // Keyed by id; a template id used twice leaves the later control in the map, the earlier one
  // still shown but no longer addressable.
  std::map<int, ControlEntry> controls_;
  ui::Menu systemMenu_;
  bool hasSystemMenu_ = false;
  // Kept for the layout dump in RunModal.
  ui::BaseUnits units_;
};

void QtDialogHost::Build(const ui::DialogTemplate& tmpl) {
  DialogWidget& w = *widget_;
  w.setWindowTitle(QString::fromStdString(tmpl.caption));
  // CustomizeWindowHint drops the default decorations, leaving the title and close button (and the
  // minimize button when asked), never a maximize button.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  if (tmpl.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  if (tmpl.topmost) flags |= Qt::WindowStaysOnTopHint;
  w.setWindowFlags(flags);
  const QFont font = DialogFont(tmpl);
  w.setFont(font);
  const ui::BaseUnits units = UnitsOf(font);
  units_ = units;
  const Rect client = ui::DluToPixels(ui::DluBox{0, 0, tmpl.box.cx, tmpl.box.cy}, units);
  // A fixed size: the window cannot be resized, so the template's layout in dialog units always
  // fits.
  w.setFixedSize(client.Width(), client.Height());

  hasSystemMenu_ = tmpl.systemMenu;
  if (hasSystemMenu_) {
    systemMenu_.AppendItem(kSysMinimize, "Mi&nimize");
    // FillQMenu splits the text at the tab, so Alt+F4 becomes the action's shortcut and '&' marks
    // the mnemonic.
    systemMenu_.AppendItem(kSysClose, "&Close\tAlt+F4");
    w.systemMenu = &systemMenu_;
    // No toolkit reaches the window manager's own menu: the same entries sit
    // on the window's context menu and on Alt+Space.
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), &w);
    // The shortcut is a child of the dialog widget, so the captured reference lives as long as the
    // connection; the menu opens at the dialog's top-left corner.
    QObject::connect(shortcut, &QShortcut::activated, &w,
                     [&w] { w.ShowSystemMenu(w.mapToGlobal(QPoint(0, 0))); });
  }

  // Group boxes are collected and lowered only after every control exists, as later siblings stack
  // above earlier ones.
  std::vector<QWidget*> frames;
  for (const ui::ControlTemplate& item : tmpl.items) {
    QWidget* control = MakeControl(item);
    control->setGeometry(ToQRect(ui::DluToPixels(item.box, units)));
    if (item.kind == ui::ControlKind::GroupBox) frames.push_back(control);
    // Controls with id -1 are made and shown but cannot be reached by any of the id-based calls.
    if (item.id != -1) controls_[item.id] = ControlEntry{item.kind, control, nullptr};
  }
  // Frames sit behind the controls they surround.
  for (QWidget* frame : frames) frame->lower();
  // Filters need the entries' final addresses.
  for (auto& [id, entry] : controls_) {
    // Only push buttons and push-like check boxes get a filter, each bound to its entry's pointer.
    if (entry.kind == ui::ControlKind::PushButton || entry.kind == ui::ControlKind::PushLikeCheckBox)
      entry.widget->installEventFilter(new ControlFilter(entry.widget, entry.bound));
  }
}

QWidget* QtDialogHost::MakeControl(const ui::ControlTemplate& item) {
  DialogWidget& w = *widget_;
  const QString text = QString::fromStdString(item.text);
  const int id = item.id;
  switch (item.kind) {
    case ui::ControlKind::PushButton:
    case ui::ControlKind::PushLikeCheckBox: {
      auto* button = new QPushButton(text, &w);
      // No button becomes the default: Enter is handled by the dialog widget's keyPressEvent.
      button->setAutoDefault(false);
      button->setFocusPolicy(item.style.tabStop ? Qt::StrongFocus : Qt::NoFocus);
      if (item.kind == ui::ControlKind::PushLikeCheckBox) button->setCheckable(true);
      // Also emitted when a checkable button toggles, after its check state changed, so GetCheck
      // in the handler reads the new state.
      QObject::connect(button, &QPushButton::clicked, &w, [this, id] {
        dialog_.SendMessage(msg::kCommand, MakeWParam(static_cast<unsigned>(id), notify::kClicked), 0);
      });
      return button;
    }
    case ui::ControlKind::GroupBox:
      return new QGroupBox(text, &w);
    case ui::ControlKind::DropDownCombo: {
      auto* combo = new QComboBox(&w);
      // Given its edit field directly rather than through setEditable,
      // which also builds the drop-down list's view, its container and
      // their style at once; the list is built when it first drops down.
      auto* edit = new QLineEdit(combo);
      edit->setPalette(combo->palette());
      combo->setLineEdit(edit);
      combo->setInsertPolicy(QComboBox::NoInsert);
      // The height is fixed to the size hint with the edit field in place, whatever height the
      // template box gives.
      combo->setFixedHeight(combo->sizeHint().height());
      // Sent only for a choice made by the user: activated is not emitted for setCurrentIndex,
      // which this file also calls with signals blocked.
      QObject::connect(combo, &QComboBox::activated, &w, [this, id](int) {
        dialog_.SendMessage(msg::kCommand, MakeWParam(static_cast<unsigned>(id), notify::kSelChange), 0);
      });
      // Only typing sends this; SetItemText's setEditText emits no textEdited.
      QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, &w, [this, id](const QString&) {
        dialog_.SendMessage(msg::kCommand, MakeWParam(static_cast<unsigned>(id), notify::kEditChange), 0);
      });
      return combo;
    }
    case ui::ControlKind::Custom:
      // A plain, empty widget: a place whose geometry ItemRect reports.
      return new QWidget(&w);
    case ui::ControlKind::Static:
    default: {
      auto* label = new QLabel(text, &w);
      // Text is shown as written, never read as rich text.
      label->setTextFormat(Qt::PlainText);
      Qt::Alignment align = item.style.align == ui::TextAlign::Center ? Qt::AlignHCenter : Qt::AlignLeft;
      align |= item.style.verticalCenter ? Qt::AlignVCenter : Qt::AlignTop;
      label->setAlignment(align);
      if (item.style.sunken) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The property lets the style sheet pick out value fields by selector.
        label->setProperty("valueField", true);
        label->installEventFilter(new FillWhenStyled(label));
      }
      // A bordered style replaces the sunken panel when a template asks for both.
      if (item.style.bordered) label->setFrameStyle(QFrame::Box | QFrame::Plain);
      return label;
    }
  }
}

// An unknown id, a custom widget or any unknown type gives an empty text; texts come back as
// UTF-8.
std::string QtDialogHost::GetItemText(int id) const {
  auto it = controls_.find(id);
  if (it == controls_.end()) return {};
  QWidget* widget = it->second.widget;
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText().toStdString();
  if (auto* box = qobject_cast<QGroupBox*>(widget)) return box->title().toStdString();
  return {};
}

void QtDialogHost::SetItemText(int id, std::string_view text) {
  auto it = controls_.find(id);
  if (it == controls_.end()) return;
  const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QWidget* widget = it->second.widget;
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    // A label's text is set only when it differs, since value fields are updated every second with
    // mostly unchanged texts.
    if (label->text() != value) label->setText(value);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(value);
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    // Sets the edit field's text; it selects no list item.
    combo->setEditText(value);
  } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    box->setTitle(value);
  }
}

int QtDialogHost::GetCheck(int id) const {
  auto* button = As<QPushButton>(id);
  // Anything but a push button, or an unknown id, reads as unchecked: the result is 0 or 1.
  return button != nullptr && button->isChecked() ? 1 : 0;
}

void QtDialogHost::SetCheck(int id, int state) {
  // Buttons that cannot be checked are left alone; any non-zero state checks.
  if (auto* button = As<QPushButton>(id); button != nullptr && button->isCheckable()) button->setChecked(state != 0);
}

int QtDialogHost::ComboAddString(int id, std::string_view text) {
  auto* combo = As<QComboBox>(id);
  if (combo == nullptr) return -1;
  // No signal reaches the dialog while the list changes.
  const QSignalBlocker quiet(combo);
  combo->addItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // A list box starts with no selection; Qt selects the first item added.
  if (combo->count() == 1) combo->setCurrentIndex(-1);
  // The index of the new item: the first added gives 0 and leaves nothing selected.
  return combo->count() - 1;
}

int QtDialogHost::ComboSetCurSel(int id, int index) {
  auto* combo = As<QComboBox>(id);
  if (combo == nullptr) return -1;
  const QSignalBlocker quiet(combo);
  // Any index outside the list, -1 included, clears the selection: with three items, index 3 gives
  // -1.
  if (index < 0 || index >= combo->count()) {
    combo->setCurrentIndex(-1);
    return -1;
  }
  combo->setCurrentIndex(index);
  return index;
}

int QtDialogHost::ComboGetCurSel(int id) const {
  auto* combo = As<QComboBox>(id);
  // -1 both for no selection and for an unknown id.
  return combo ? combo->currentIndex() : -1;
}

int QtDialogHost::ComboGetCount(int id) const {
  auto* combo = As<QComboBox>(id);
  return combo ? combo->count() : 0;
}

std::string QtDialogHost::ComboGetText(int id, int index) const {
  auto* combo = As<QComboBox>(id);
  // An index outside the list, or an unknown id, gives an empty text.
  return combo && index >= 0 && index < combo->count() ? combo->itemText(index).toStdString() : std::string();
}

Rect QtDialogHost::ItemRect(int id) const {
  auto it = controls_.find(id);
  if (it == controls_.end()) return {};
  // In the dialog's coordinates, as set from the template in Build.
  const QRect r = it->second.widget->geometry();
  return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void QtDialogHost::CenterWindow() {
  // The primary screen when the widget is on none; without any screen the window stays where it
  // is.
  QScreen* screen = widget_->screen() ? widget_->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The available area leaves out the desktop's panels: an area from (0, 0) to (1919, 1039) has
  // centre (959, 519), and a 400 by 300 dialog moves to (759, 369).
  widget_->move(area.center() - QPoint(widget_->width() / 2, widget_->height() / 2));
}

// For the GUI tests: with BRIVANTA_LAYOUT_DUMP naming a file, each dialog
// that is shown appends its geometry and its controls' geometry to it.
void DumpLayout(const QWidget& dialog, const std::map<int, ControlEntry>& controls, ui::BaseUnits units) {
  const char* path = std::getenv("BRIVANTA_LAYOUT_DUMP");
  // Unset or empty: no dump at all.
  if (path == nullptr || *path == '\0') return;
  // Appended, one block per shown dialog; a file that cannot be opened is skipped silently.
  std::FILE* out = std::fopen(path, "a");
  if (out == nullptr) return;
  const QRect g = dialog.geometry();
  std::fprintf(out, "dialog %s units %d %d at %d %d size %d %d\n", dialog.windowTitle().toUtf8().constData(),
               units.x, units.y, g.x(), g.y(), g.width(), g.height());
  // Controls come in ascending id order, and only those with an id.
  for (const auto& [id, entry] : controls) {
    const QRect r = entry.widget->geometry();
    std::fprintf(out, "control %d at %d %d size %d %d\n", id, r.x(), r.y(), r.width(), r.height());
  }
  std::fclose(out);
}

// Dialogs whose loop runs, innermost last.
std::vector<QtDialogHost*> running;
// Set once by EndSession; nothing here clears it again.
bool sessionEnding = false;

int QtDialogHost::RunModal() {
  // Shown before exec so the dump records the geometry the window really has.
  widget_->show();
  widget_->raise();
  widget_->activateWindow();
  DumpLayout(*widget_, controls_, units_);
  // Listed only for as long as exec runs: the guard's destructor removes it when exec returns.
  running.push_back(this);
  struct Leave {
    QtDialogHost* host;
    ~Leave() { std::erase(running, host); }
  } leave{this};
  // Asked to end before this loop began: it ends as soon as it runs.
  if (sessionEnding) QTimer::singleShot(0, widget_.get(), [this] { dialog_.OnEndSession(); });
  // Returns the value given to EndModal.
  return widget_->exec();
}

}  // namespace

bool SessionEnding() { return sessionEnding; }

void EndSession() {
  // Set first: from here on MessageBox and TrackPopupMenu return at once, and a dialog loop that
  // starts later ends as soon as it runs.
  sessionEnding = true;
  // Menus and message boxes run loops of their own inside a dialog's.
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(top);
    if (box != nullptr && box->isVisible()) box->reject();
  }
  // A copy: ending a dialog may end others and change the list.
  const std::vector<QtDialogHost*> dialogs = running;
  // From the end of the list, so the innermost dialog is asked first.
  for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
    // A dialog already gone from the list is skipped, as its host may no longer exist.
    if (std::find(running.begin(), running.end(), *it) != running.end()) (*it)->EndSession();
  }
}

std::unique_ptr<ui::DialogHost> QtBackend::CreateDialogHost(ui::Dialog& dialog, const ui::DialogTemplate& tmpl) {
  return std::make_unique<QtDialogHost>(dialog, tmpl);
}

}  // namespace platform::qt
