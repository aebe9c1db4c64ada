// An off-screen drawing surface of 32-bit pixels, drawn with the rules the
// graph's geometry was designed for (fills exclude their right and bottom
// edges, lines exclude their end point). Pixel-exact and display-free; the UI
// backend only shows it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace platform::gdi {

// Pixels are 0x00RRGGBB, row-major, stride = width, so a toolkit can show
// them without conversion.
using Pixel = std::uint32_t;
constexpr Pixel ToPixel(Color c) {
  return (Pixel{RedOf(c)} << 16) | (Pixel{GreenOf(c)} << 8) | Pixel{BlueOf(c)};
}

// A solid pen one pixel wide: the only kind the program draws with.
struct Pen {
  Color color = Rgb(0, 0, 0);
  friend bool operator==(const Pen&, const Pen&) = default;
};

class Surface {
 public:
  Surface() = default;
  Surface(int width, int height) { Create(width, height); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return pixels_.empty(); }
  const Pixel* Pixels() const { return pixels_.data(); }
  Pixel* Pixels() { return pixels_.data(); }
  Pixel At(int x, int y) const { return pixels_[Index(x, y)]; }

  // (Re)makes the surface at a size, all pixels black. Storage is kept from
  // an earlier surface where it suffices, so rebuilding at the same size
  // allocates nothing. A size of zero or less leaves the surface empty.
  void Create(int width, int height);
  // Drops the picture: the surface is empty until the next Create.
  void Release();

  // Fills [left, right) × [top, bottom), clipped to the surface.
  void FillSolidRect(Rect area, Color color);

  // The pen and the current position used by LineTo; both return the
  // previous value. A new surface has a black pen at (0, 0).
  Pen SelectPen(const Pen& pen);
  Point MoveTo(int x, int y);
  Point CurrentPosition() const { return position_; }
  // A one-pixel line from the current position to (x, y), which becomes the
  // new current position. The end point itself is not drawn, so lines that
  // continue each other never paint a pixel twice. Each pixel of the line's
  // major axis gets the nearest pixel of the minor axis; a midway tie goes
  // to the smaller coordinate, whichever way the line runs. Any coordinates
  // are accepted: the line is clipped to the surface, never clamped.
  void LineTo(int x, int y);

  // Copies the area of `destination`'s size at `sourceOrigin` of this same
  // surface to `destination`, correctly where the two overlap (a scroll).
  // Parts of either rectangle outside the surface are clipped away; the
  // destination pixels whose source lies outside keep their value.
  void CopyWithin(Rect destination, Point sourceOrigin);
  // The same from another surface, which must not be this one.
  void CopyFrom(const Surface& source, Rect destination, Point sourceOrigin);

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }
  void HorizontalSpan(int y, long long x0, long long x1, Pixel pixel);  // [x0, x1), clipped
  void VerticalSpan(int x, long long y0, long long y1, Pixel pixel);    // [y0, y1), clipped
  void SlopedLine(Point from, Point to, Pixel pixel);

  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> pixels_;
  Pen pen_;
  Point position_;
};

}  // namespace platform::gdi
