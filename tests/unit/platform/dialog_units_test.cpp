// Dialog units to pixels: a quarter of the average character width
// horizontally, an eighth of the character height vertically, rounded.
#include <gtest/gtest.h>

#include "platform/dialog_template.h"

namespace {

using platform::Rect;
using platform::ui::BaseUnits;
using platform::ui::DluBox;

TEST(DialogUnitsTest, ConvertsWithRounding) {
  struct Case {
    DluBox box;
    BaseUnits units;
    Rect expected;
  };
  const Case cases[] = {
      {{0, 0, 269, 198}, {6, 13}, {0, 0, 404, 322}},         // main window at the usual 8-point font
      {{41, 131, 219, 44}, {6, 13}, {62, 213, 62 + 329, 213 + 72}},  // graph placeholder
      {{20, 11, 66, 33}, {7, 16}, {35, 22, 35 + 116, 22 + 66}},     // a larger desktop font
      {{1, 1, 1, 1}, {6, 13}, {2, 2, 4, 4}},                  // halves round up
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ui::DluToPixels(c.box, c.units), c.expected) << c.box.x << "," << c.box.y;
  }
}

TEST(DialogUnitsTest, BaseUnitsRoundTheAverageWidth) {
  EXPECT_EQ(platform::ui::BaseUnitsFromFont(52 * 6, 13).x, 6);
  EXPECT_EQ(platform::ui::BaseUnitsFromFont(52 * 6 + 26, 13).x, 7);
  EXPECT_EQ(platform::ui::BaseUnitsFromFont(52 * 6 + 25, 13).x, 6);
  EXPECT_EQ(platform::ui::BaseUnitsFromFont(300, 15).y, 15);
}

}  // namespace
