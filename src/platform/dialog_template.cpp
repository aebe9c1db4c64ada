/*
 * Maps rectangles in dialog units to pixels from the font's base units, rounding each product to
 * the nearest pixel.
 */
#include "platform/dialog_template.h"

#include <cstdint>

namespace platform::ui {
namespace {

// Multiplies and divides with rounding to nearest, as dialog unit mapping does.
int MulDiv(int value, int numerator, int denominator) {
  const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
  // Half the denominator is added away from zero, so halves round outward: 3·6/4 = 4.5 gives
  // (18+2)/4 = 5, and −3·6/4 gives −5.
  const std::int64_t half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

BaseUnits BaseUnitsFromFont(int widthOf52Letters, int characterHeight) {
  // Adding 26 rounds the per-letter average: a total of 338 pixels gives 364/52 = 7.
  return BaseUnits{(widthOf52Letters + 26) / 52, characterHeight};
}

Rect DluToPixels(const DluBox& box, BaseUnits units) {
  const int left = MulDiv(box.x, units.x, 4);
  const int top = MulDiv(box.y, units.y, 8);
  // Width and height are converted on their own, so a box keeps its rounded size wherever it sits:
  // cx 50 at 6 units is always 75 pixels.
  return Rect{left, top, left + MulDiv(box.cx, units.x, 4), top + MulDiv(box.cy, units.y, 8)};
}

}  // namespace platform::ui
