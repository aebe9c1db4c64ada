// The Qt backend's services that need no window of their own (message box,
// popup menu, cursor, foreground, style sheet) and what its files share: a
// window's widget, our menus as Qt menus, the program's icon.
#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QMenu>
#include <QMessageBox>
#include <png.h>
#include <cstdio>
#include <optional>
#include <utility>

#include "platform/qt/qt_paint.h"

namespace platform::qt {

QWidget* WidgetOf(const ui::Window& window) {
  auto* host = dynamic_cast<WidgetHost*>(window.Host());
  return host ? host->Widget() : nullptr;
}

void FillQMenu(QMenu& target, const ui::Menu& source) {
  for (int i = 0; i < source.GetMenuItemCount(); ++i) {
    const ui::Menu::Item* item = source.ItemAt(i);
    if (item->separator) {
      target.addSeparator();
    } else if (item->popup) {
      QMenu* sub = target.addMenu(QString::fromStdString(item->text));
      FillQMenu(*sub, *item->popup);
    } else {
      QString text = QString::fromStdString(item->text);
      QString shortcut;
      if (const auto tab = text.indexOf('\t'); tab >= 0) {
        shortcut = text.mid(tab + 1);
        text = text.left(tab);
      }
      QAction* action = target.addAction(text);
      if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut));
      action->setData(item->id);
      action->setCheckable(item->checked);
      action->setChecked(item->checked);
      action->setEnabled(item->enabled);
    }
  }
}

namespace {

// One of the icon's PNG files from the program's resources, decoded by
// libpng itself. The toolkit's image reader loads and initialises every
// image-format plugin it finds (GIF, JPEG, ICO and their libraries) before
// it settles on its built-in PNG reader: a start-up cost and resident pages
// for formats this program never shows.
QPixmap IconPixmap(int size) {
  QFile file(QString(":/brivanta/icons/brivanta-%1.png").arg(size));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = file.readAll();
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data.constData(), static_cast<size_t>(data.size()))) return {};
  // QImage's ARGB32 is one 32-bit word per pixel, alpha in the high byte.
  png.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
  QImage image(static_cast<int>(png.width), static_cast<int>(png.height), QImage::Format_ARGB32);
  if (image.isNull() ||
      !png_image_finish_read(&png, nullptr, image.bits(), static_cast<png_int_32>(image.bytesPerLine()), nullptr)) {
    png_image_free(&png);
    return {};
  }
  return QPixmap::fromImage(std::move(image));
}

}  // namespace

// The window's and the tray's icon. Only the sizes up to 64 pixels: the
// toolkit decodes every size when the icon is made and sends every size to
// the X server as the window's icon property, for each window that shows
// it; the two large sizes were nine tenths of those pixels, at start-up,
// for icons no panel draws larger than 64. The desktop's menus take the
// large sizes from the installed icon theme.
QIcon ProgramIcon() {
  static const QIcon icon = [] {
    QIcon i;
    for (int size : {16, 22, 24, 32, 48, 64}) {
      const QPixmap pixmap = IconPixmap(size);
      if (!pixmap.isNull()) i.addPixmap(pixmap);
    }
    return i;
  }();
  return icon;
}

int QtBackend::MessageBox(std::string_view text, std::string_view caption, ui::MessageBoxIcon icon) {
  // The program is ending: nobody would answer the box, but its text is
  // not lost.
  if (SessionEnding()) {
    std::fprintf(stderr, "brivanta: %.*s\n", static_cast<int>(text.size()), text.data());
    return kIdOk;
  }
  QMessageBox box;
  box.setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
  box.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  box.setIcon(icon == ui::MessageBoxIcon::Stop          ? QMessageBox::Critical
              : icon == ui::MessageBoxIcon::Information ? QMessageBox::Information
                                                        : QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return kIdOk;
}

void QtBackend::TrackPopupMenu(ui::Menu& menu, Point at, ui::Window& owner) {
  if (SessionEnding()) return;
  // The owner brings the items up to date (check marks) before it opens.
  owner.SendMessage(msg::kInitMenuPopup, reinterpret_cast<WParam>(&menu), 0);
  QMenu popup;
  FillQMenu(popup, menu);
  QAction* chosen = popup.exec(QPoint(at.x, at.y));
  if (chosen != nullptr) owner.SendMessage(msg::kCommand, MakeWParam(chosen->data().toUInt(), 0), 0);
}

namespace {
std::optional<QPoint> nextCursorAnswer;
}  // namespace

void AnswerNextCursorQuery(std::optional<QPoint> point) { nextCursorAnswer = point; }

Point QtBackend::GetCursorPos() const {
  const QPoint p = nextCursorAnswer.value_or(QCursor::pos());
  nextCursorAnswer.reset();
  return Point{p.x(), p.y()};
}

void QtBackend::SetForegroundWindow(ui::Window& window) {
  if (QWidget* widget = WidgetOf(window)) {
    widget->raise();
    widget->activateWindow();
  }
}

void QtBackend::ApplyStyleSheet(const std::string& sheet) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) return;
  // An application's style sheet covers every window, also those shown
  // later, so the same sheet again has nothing to add. Setting it again is
  // not harmless: the toolkit polishes every widget anew, and the labels
  // then lose the dialog's font for the application's larger one.
  const QString text = QString::fromStdString(sheet);
  if (text == app->styleSheet()) return;
  app->setStyleSheet(text);
}

}  // namespace platform::qt
