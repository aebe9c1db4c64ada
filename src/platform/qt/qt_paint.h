// Painting of our windows on a QPainter.
#pragma once
#include <QIcon>
#include <QImage>
#include <QPainter>

#include "platform/gdi.h"
#include "platform/window.h"

namespace platform::qt {

QIcon ProgramIcon();

class PainterContext : public ui::PaintContext {
 public:
  PainterContext(QPainter& painter, QPoint origin) : painter_(painter), origin_(origin) {}

  // The surface is shown pixel for pixel; on a scaled screen each pixel
  // becomes a crisp block, never a blur.
  void DrawSurface(const gdi::Surface& source, Rect dst, Point src) override {
    if (source.Empty()) return;
    const QImage image(reinterpret_cast<const uchar*>(source.Pixels()), source.Width(), source.Height(),
                       source.Width() * 4, QImage::Format_RGB32);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_.drawImage(QRect(origin_.x() + dst.left, origin_.y() + dst.top, dst.Width(), dst.Height()), image,
                       QRect(src.x, src.y, dst.Width(), dst.Height()));
  }
  void DrawIcon(Point at) override { ProgramIcon().paint(&painter_, QRect(origin_.x() + at.x, origin_.y() + at.y, 32, 32)); }
  void FillRect(Rect area, Color color) override {
    painter_.fillRect(QRect(origin_.x() + area.left, origin_.y() + area.top, area.Width(), area.Height()),
                      QColor(RedOf(color), GreenOf(color), BlueOf(color)));
  }

 private:
  QPainter& painter_;
  QPoint origin_;
};

}  // namespace platform::qt
