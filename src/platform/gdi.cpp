/*
 * Implements a software surface: a row-major pixel vector, plus the pen and current position that
 * LineTo reads. Fills and spans clip their half-open ranges to the surface before writing whole
 * runs. LineTo sends axis-parallel lines to the span helpers and sloped ones to a walk along the
 * major axis. That walk computes each minor coordinate by rounded division and limits itself
 * beforehand to the steps that land on the surface. The copies first cut the column and row ranges
 * to what both rectangles allow, then move whole rows.
 */
#include "platform/gdi.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::gdi {
namespace {

using Wide = long long;

// The nearest whole offset to t·delta/n (0 ≤ t < n, |delta| ≤ n), a midway
// tie going to the smaller value. Unsigned 64-bit products hold any pair of
// 32-bit coordinate differences.
Wide MinorOffset(std::uint64_t t, Wide delta, std::uint64_t n) {
  // Rounding works on the magnitude and the sign is applied afterwards, so ties differ by sign:
  // t=1, delta=1, n=2 gives twiceRemainder 2 = n, kept at 0; delta=−1 rounds the magnitude up to
  // −1; both are the smaller value.
  const std::uint64_t magnitude = static_cast<std::uint64_t>(delta < 0 ? -delta : delta);
  const std::uint64_t product = t * magnitude;
  const Wide quotient = static_cast<Wide>(product / n);
  const std::uint64_t twiceRemainder = 2 * (product % n);
  if (delta >= 0) return twiceRemainder > n ? quotient + 1 : quotient;
  return twiceRemainder >= n ? -(quotient + 1) : -quotient;
}

// The steps t of [0, n) at which start + step·t lies in [0, limit).
struct StepRange {
  Wide first;
  Wide last;  // exclusive
};
// Step +1 needs 0 ≤ start+t < limit, step −1 needs 0 ≤ start−t < limit; start 105, step −1, limit
// 100, n 20 gives t in [6, 20), positions 99 down to 86.
StepRange VisibleSteps(Wide start, int step, Wide n, int limit) {
  Wide first = 0, last = n;
  if (step > 0) {
    first = std::max(first, -start);
    last = std::min(last, Wide{limit} - start);
  } else {
    first = std::max(first, start - limit + 1);
    last = std::min(last, start + 1);
  }
  return {first, last};
}

}  // namespace

void Surface::Create(int width, int height) {
  // A non-positive size empties the surface rather than keeping the old picture.
  if (width <= 0 || height <= 0) {
    Release();
    return;
  }
  width_ = width;
  height_ = height;
  // assign reuses the vector's capacity when it is large enough.
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Pixel{0});
  pen_ = Pen{};
  position_ = Point{};
}

void Surface::Release() {
  width_ = 0;
  height_ = 0;
  pixels_.clear();
  pen_ = Pen{};
  position_ = Point{};
}

void Surface::FillSolidRect(Rect area, Color color) {
  const int left = std::max(area.left, 0), right = std::min(area.right, width_);
  const int top = std::max(area.top, 0), bottom = std::min(area.bottom, height_);
  if (left >= right || top >= bottom) return;
  const Pixel pixel = ToPixel(color);
  // Each row is contiguous, so it is filled in one run.
  for (int y = top; y < bottom; ++y) std::fill_n(pixels_.data() + Index(left, y), right - left, pixel);
}

Pen Surface::SelectPen(const Pen& pen) { return std::exchange(pen_, pen); }

Point Surface::MoveTo(int x, int y) { return std::exchange(position_, Point{x, y}); }

void Surface::LineTo(int x, int y) {
  const Point from = position_;
  const Point to{x, y};
  // The position moves even when nothing is drawn (empty surface or zero length).
  position_ = to;
  if (Empty() || from == to) return;
  const Pixel pixel = ToPixel(pen_.color);
  if (from.y == to.y) {
    // The end point is excluded whichever way the line runs.
    if (to.x > from.x)
      HorizontalSpan(from.y, from.x, to.x, pixel);
    else
      HorizontalSpan(from.y, Wide{to.x} + 1, Wide{from.x} + 1, pixel);
  } else if (from.x == to.x) {
    // Vertical lines use the same half-open rule as horizontal ones.
    if (to.y > from.y)
      VerticalSpan(from.x, from.y, to.y, pixel);
    else
      VerticalSpan(from.x, Wide{to.y} + 1, Wide{from.y} + 1, pixel);
  } else {
    SlopedLine(from, to, pixel);
  }
}

void Surface::HorizontalSpan(int y, Wide x0, Wide x1, Pixel pixel) {
  if (y < 0 || y >= height_) return;
  x0 = std::max<Wide>(x0, 0);
  x1 = std::min<Wide>(x1, width_);
  if (x0 < x1) std::fill_n(pixels_.data() + Index(static_cast<int>(x0), y), x1 - x0, pixel);
}

void Surface::VerticalSpan(int x, Wide y0, Wide y1, Pixel pixel) {
  if (x < 0 || x >= width_) return;
  y0 = std::max<Wide>(y0, 0);
  y1 = std::min<Wide>(y1, height_);
  // Columns are strided by the width, so the pixels are written one at a time.
  for (Wide y = y0; y < y1; ++y) pixels_[Index(x, static_cast<int>(y))] = pixel;
}

// Walks the major axis over the visible steps only, so a line thousands of
// pixels off the surface costs no more than its visible part.
void Surface::SlopedLine(Point from, Point to, Pixel pixel) {
  // Differences are taken in 64 bits because two extreme int coordinates can differ by more than
  // an int holds.
  const Wide dx = Wide{to.x} - from.x, dy = Wide{to.y} - from.y;
  // A 45° line counts as x-major. Since t stays below n and the minor delta is at most n,
  // MinorOffset's preconditions hold: (0,0) to (4,2) paints (0,0), (1,0), (2,1), (3,1), the ties
  // at t=1 and t=3 going down.
  const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  const Wide n = xMajor ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
  const Wide minorDelta = xMajor ? dy : dx;
  const int step = (xMajor ? dx : dy) > 0 ? 1 : -1;
  const Wide majorStart = xMajor ? from.x : from.y;
  const Wide minorStart = xMajor ? from.y : from.x;
  const int majorLimit = xMajor ? width_ : height_;
  const int minorLimit = xMajor ? height_ : width_;

  const StepRange steps = VisibleSteps(majorStart, step, n, majorLimit);
  for (Wide t = steps.first; t < steps.last; ++t) {
    const Wide minor =
        minorStart + MinorOffset(static_cast<std::uint64_t>(t), minorDelta, static_cast<std::uint64_t>(n));
    // The minor coordinate varies along the line, so off-surface points are skipped one by one
    // inside the visible major range.
    if (minor < 0 || minor >= minorLimit) continue;
    const int major = static_cast<int>(majorStart + step * t);
    const int m = static_cast<int>(minor);
    pixels_[xMajor ? Index(major, m) : Index(m, major)] = pixel;
  }
}

void Surface::CopyWithin(Rect destination, Point sourceOrigin) {
  // The columns i and rows j of the copy whose source and destination both
  // lie on the surface.
  const Wide i0 = std::max({Wide{0}, -Wide{destination.left}, -Wide{sourceOrigin.x}});
  const Wide i1 = std::min(
      {Wide{destination.right} - destination.left, Wide{width_} - destination.left, Wide{width_} - sourceOrigin.x});
  const Wide j0 = std::max({Wide{0}, -Wide{destination.top}, -Wide{sourceOrigin.y}});
  const Wide j1 = std::min(
      {Wide{destination.bottom} - destination.top, Wide{height_} - destination.top, Wide{height_} - sourceOrigin.y});
  // An empty or inverted destination, or one lying wholly outside, copies nothing.
  if (i0 >= i1 || j0 >= j1) return;

  // Every row has the same clipped width, so the byte count is computed once.
  const std::size_t bytes = static_cast<std::size_t>(i1 - i0) * sizeof(Pixel);
  auto copyRow = [&](Wide j) {
    const int dy = static_cast<int>(destination.top + j), sy = static_cast<int>(sourceOrigin.y + j);
    std::memmove(pixels_.data() + Index(static_cast<int>(destination.left + i0), dy),
                 pixels_.data() + Index(static_cast<int>(sourceOrigin.x + i0), sy), bytes);
  };
  // Rows moving down are copied bottom-up so no source row is overwritten
  // before it is read; memmove takes care of overlap within a row.
  if (destination.top > sourceOrigin.y) {
    // When rows move up or stay put, a top-down order reads each source row before it is
    // overwritten.
    for (Wide j = j1 - 1; j >= j0; --j) copyRow(j);
  } else {
    for (Wide j = j0; j < j1; ++j) copyRow(j);
  }
}

// Clips like CopyWithin, but against the source surface's own size; memcpy is used because the
// rows are taken from a separate buffer.
void Surface::CopyFrom(const Surface& source, Rect destination, Point sourceOrigin) {
  const Wide i0 = std::max({Wide{0}, -Wide{destination.left}, -Wide{sourceOrigin.x}});
  const Wide i1 = std::min({Wide{destination.right} - destination.left, Wide{width_} - destination.left,
                            Wide{source.width_} - sourceOrigin.x});
  const Wide j0 = std::max({Wide{0}, -Wide{destination.top}, -Wide{sourceOrigin.y}});
  const Wide j1 = std::min({Wide{destination.bottom} - destination.top, Wide{height_} - destination.top,
                            Wide{source.height_} - sourceOrigin.y});
  if (i0 >= i1 || j0 >= j1) return;
  const std::size_t bytes = static_cast<std::size_t>(i1 - i0) * sizeof(Pixel);
  for (Wide j = j0; j < j1; ++j) {
    std::memcpy(pixels_.data() + Index(static_cast<int>(destination.left + i0), static_cast<int>(destination.top + j)),
                source.pixels_.data() +
                    source.Index(static_cast<int>(sourceOrigin.x + i0), static_cast<int>(sourceOrigin.y + j)),
                bytes);
  }
}

}  // namespace platform::gdi
