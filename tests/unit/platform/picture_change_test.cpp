// Finding the part of a window's picture that must be sent to the display
// again: every differing pixel inside, nothing more than their bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/picture_change.h"

namespace platform::gdi {
namespace {

constexpr int kWidth = 7;
constexpr int kHeight = 5;

std::vector<std::uint32_t> Picture(std::initializer_list<std::pair<int, int>> lit) {
  std::vector<std::uint32_t> p(kWidth * kHeight, 0x000000);
  for (const auto& [x, y] : lit) p[static_cast<std::size_t>(y * kWidth + x)] = 0x00FF00;
  return p;
}

TEST(ChangedArea, BoundsEveryDifferingPixel) {
  const struct {
    const char* what;
    std::vector<std::uint32_t> before, after;
    Rect expected;
  } cases[] = {
      {"the same picture", Picture({{3, 2}}), Picture({{3, 2}}), Rect{}},
      {"one pixel", Picture({}), Picture({{3, 2}}), Rect{3, 2, 4, 3}},
      {"a pixel gone", Picture({{0, 0}}), Picture({}), Rect{0, 0, 1, 1}},
      {"the far corner", Picture({}), Picture({{kWidth - 1, kHeight - 1}}), Rect{6, 4, 7, 5}},
      {"two corners", Picture({}), Picture({{0, 4}, {6, 0}}), Rect{0, 0, 7, 5}},
      {"a line moved right", Picture({{1, 1}, {1, 2}}), Picture({{2, 1}, {2, 2}}), Rect{1, 1, 3, 3}},
      {"rows apart, columns apart", Picture({{1, 0}}), Picture({{1, 0}, {5, 3}, {2, 1}}), Rect{2, 1, 6, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChangedArea(c.before, c.after, kWidth, kHeight), c.expected) << c.what;
  }
}

TEST(ChangedArea, DegenerateSizes) {
  const auto picture = Picture({{1, 1}});
  EXPECT_EQ(ChangedArea(picture, picture, 0, kHeight), Rect{});
  EXPECT_EQ(ChangedArea(picture, picture, kWidth, -1), Rect{});
  // A picture shorter than its size claims is never read past its end.
  const std::vector<std::uint32_t> shortOne(kWidth * (kHeight - 1));
  EXPECT_EQ(ChangedArea(shortOne, picture, kWidth, kHeight), (Rect{0, 0, kWidth, kHeight}));
  EXPECT_EQ(ChangedArea(picture, shortOne, kWidth, kHeight), (Rect{0, 0, kWidth, kHeight}));
}

}  // namespace
}  // namespace platform::gdi
