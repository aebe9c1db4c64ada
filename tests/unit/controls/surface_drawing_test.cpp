// The drawing surface: fills, one-pixel lines and the overlapping copy,
// checked pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "platform/gdi.h"

namespace {

using platform::Point;
using platform::Rect;
using platform::Rgb;
using platform::gdi::Pen;
using platform::gdi::Pixel;
using platform::gdi::Surface;
using platform::gdi::ToPixel;

constexpr Pixel kInk = ToPixel(Rgb(255, 255, 255));

using PixelSet = std::set<std::pair<int, int>>;

PixelSet Inked(const Surface& s) {
  PixelSet set;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.At(x, y) == kInk) set.insert({x, y});
  return set;
}

PixelSet DrawLine(Point from, Point to, int width = 40, int height = 40) {
  Surface s(width, height);
  s.SelectPen(Pen{Rgb(255, 255, 255)});
  s.MoveTo(from.x, from.y);
  s.LineTo(to.x, to.y);
  EXPECT_EQ(s.CurrentPosition(), to);
  return Inked(s);
}

TEST(SurfaceFill, CoversLeftAndTopButNotRightAndBottomAndClips) {
  struct Case {
    Rect area;
    int expectedCount;
    Rect expectedBounds;  // of the filled pixels, right/bottom exclusive
  };
  const Case cases[] = {
      {{2, 3, 5, 7}, 12, {2, 3, 5, 7}},
      {{-3, -2, 2, 1}, 2, {0, 0, 2, 1}},       // clipped at the top-left
      {{8, 8, 20, 30}, 4, {8, 8, 10, 10}},     // clipped at the bottom-right
      {{5, 5, 5, 9}, 0, {}},                   // no width
      {{6, 6, 4, 8}, 0, {}},                   // inverted
      {{12, 0, 15, 10}, 0, {}},                // wholly outside
  };
  for (const Case& c : cases) {
    Surface s(10, 10);
    s.FillSolidRect(c.area, Rgb(255, 255, 255));
    const PixelSet set = Inked(s);
    EXPECT_EQ(static_cast<int>(set.size()), c.expectedCount) << c.area.left << "," << c.area.top;
    for (auto [x, y] : set) {
      EXPECT_TRUE(x >= c.expectedBounds.left && x < c.expectedBounds.right && y >= c.expectedBounds.top &&
                  y < c.expectedBounds.bottom);
    }
  }
}

TEST(SurfaceFill, UsesTheColourLayoutTheToolkitShows) {
  Surface s(2, 1);
  s.FillSolidRect({0, 0, 1, 1}, Rgb(0, 130, 66));
  EXPECT_EQ(s.At(0, 0), 0x00008242u);
  EXPECT_EQ(s.At(1, 0), 0u);
}

TEST(SurfaceLine, StraightLinesExcludeTheirEndPointInEitherDirection) {
  struct Case {
    Point from, to;
    PixelSet expected;
  };
  const Case cases[] = {
      {{2, 5}, {6, 5}, {{2, 5}, {3, 5}, {4, 5}, {5, 5}}},
      {{6, 5}, {2, 5}, {{6, 5}, {5, 5}, {4, 5}, {3, 5}}},
      {{3, 1}, {3, 4}, {{3, 1}, {3, 2}, {3, 3}}},
      {{3, 4}, {3, 1}, {{3, 4}, {3, 3}, {3, 2}}},
      {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
      {{7, 7}, {7, 7}, {}},  // a line of no length draws nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DrawLine(c.from, c.to), c.expected) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
  }
}

TEST(SurfaceLine, ConsecutiveLinesNeverPaintTheSharedPointTwiceAndFollowThePen) {
  Surface s(10, 10);
  s.SelectPen(Pen{Rgb(0, 255, 0)});
  s.MoveTo(1, 1);
  s.LineTo(5, 1);
  const Pen previous = s.SelectPen(Pen{Rgb(255, 0, 0)});
  EXPECT_EQ(previous, Pen{Rgb(0, 255, 0)});
  s.LineTo(5, 4);
  EXPECT_EQ(s.At(4, 1), ToPixel(Rgb(0, 255, 0)));
  EXPECT_EQ(s.At(5, 1), ToPixel(Rgb(255, 0, 0)));  // the corner belongs to the second line only
  EXPECT_EQ(s.At(5, 3), ToPixel(Rgb(255, 0, 0)));
  EXPECT_EQ(s.At(5, 4), 0u);
}

// Sloped lines: one pixel per step of the longer axis, each the nearest to
// the true line, connected, start drawn and end left out; drawn backwards
// the same pixels apart from the two end points.
TEST(SurfaceLine, SlopedLinesAreConnectedNearestAndDirectionIndependent) {
  const std::pair<Point, Point> lines[] = {
      {{2, 30}, {5, 3}},  {{2, 3}, {5, 30}},  {{1, 2}, {30, 9}},   {{30, 2}, {1, 9}},
      {{0, 0}, {4, 2}},   {{10, 10}, {13, 0}}, {{5, 20}, {25, 14}}, {{20, 1}, {17, 33}},
  };
  for (const auto& [a, b] : lines) {
    SCOPED_TRACE(testing::Message() << a.x << "," << a.y << " -> " << b.x << "," << b.y);
    const PixelSet forward = DrawLine(a, b);
    const int dx = b.x - a.x, dy = b.y - a.y;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    EXPECT_EQ(static_cast<int>(forward.size()), steps);
    EXPECT_TRUE(forward.count({a.x, a.y}));
    EXPECT_FALSE(forward.count({b.x, b.y}));
    for (auto [x, y] : forward) {
      // Distance from the true line along the minor axis is at most half a pixel.
      const double along = std::abs(dx) >= std::abs(dy) ? (x - a.x) / double(dx) : (y - a.y) / double(dy);
      const double minorError =
          std::abs(dx) >= std::abs(dy) ? std::abs(a.y + along * dy - y) : std::abs(a.x + along * dx - x);
      EXPECT_LE(minorError, 0.5) << x << "," << y;
      // Each pixel but the last touches another one.
      bool touches = false;
      for (auto [ox, oy] : forward) touches |= (ox != x || oy != y) && std::abs(ox - x) <= 1 && std::abs(oy - y) <= 1;
      EXPECT_TRUE(touches) << x << "," << y;
    }
    PixelSet backward = DrawLine(b, a);
    PixelSet f = forward, r = backward;
    f.erase({a.x, a.y});
    r.erase({b.x, b.y});
    EXPECT_EQ(f, r);
  }
}

TEST(SurfaceLine, IsClippedNotClampedAndFarEndsCostNothing) {
  // The visible part of a line is the same whether its far end lies just
  // outside the surface or two billion pixels away.
  const PixelSet nearOff = DrawLine({5, 30}, {5, -10});
  EXPECT_EQ(static_cast<int>(nearOff.size()), 31);  // rows 30 .. 0
  EXPECT_EQ(DrawLine({5, 30}, {5, -2'000'000'000}), nearOff);

  // A steep line leaving the top keeps its slope inside the surface.
  const PixelSet steep = DrawLine({10, 20}, {13, -20});
  for (auto [x, y] : steep) EXPECT_EQ(x, 10 + static_cast<int>(std::floor((20 - y) * 3.0 / 40 + 0.5 - 1e-9)));
  EXPECT_EQ(static_cast<int>(steep.size()), 21);

  const PixelSet extreme = DrawLine({-2'000'000'000, -2'000'000'000}, {2'000'000'000, 2'000'000'000});
  EXPECT_EQ(static_cast<int>(extreme.size()), 40);  // the diagonal of the 40 × 40 surface
  for (auto [x, y] : extreme) EXPECT_EQ(x, y);

  EXPECT_TRUE(DrawLine({-5, 50}, {-1, 80}).empty());
}

TEST(SurfaceLine, OnAnEmptySurfaceOnlyMovesThePosition) {
  Surface s;
  s.MoveTo(1, 1);
  s.LineTo(8, 3);
  EXPECT_EQ(s.CurrentPosition(), (Point{8, 3}));
  EXPECT_TRUE(s.Empty());
}

// A surface whose pixel (x, y) holds a number unique to it.
Surface Numbered(int width, int height) {
  Surface s(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) s.Pixels()[y * width + x] = static_cast<Pixel>(1000 * y + x + 1);
  return s;
}

TEST(SurfaceCopy, OverlappingCopiesMatchACopyThroughASeparateBuffer) {
  struct Case {
    Rect destination;
    Point source;
  };
  const Case cases[] = {
      {{0, 0, 12, 7}, {3, 0}},    // the graph's scroll: left by 3
      {{3, 0, 15, 7}, {0, 0}},    // right by 3
      {{0, 2, 12, 9}, {0, 0}},    // down by 2, rows overlapping
      {{0, 0, 12, 7}, {0, 2}},    // up by 2
      {{1, 1, 6, 5}, {3, 2}},     // diagonal, part of the surface
      {{-4, -1, 8, 6}, {2, 0}},   // destination partly outside
      {{0, 0, 12, 7}, {-5, 30}},  // source wholly outside: nothing moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.destination.left << "," << c.destination.top << " from " << c.source.x << ","
                                    << c.source.y);
    Surface s = Numbered(12, 7);
    const Surface before = Numbered(12, 7);
    s.CopyWithin(c.destination, c.source);
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 12; ++x) {
        const int sx = c.source.x + (x - c.destination.left), sy = c.source.y + (y - c.destination.top);
        const bool inDestination = x >= c.destination.left && x < c.destination.right && y >= c.destination.top &&
                                   y < c.destination.bottom;
        const bool sourceOnSurface = sx >= 0 && sx < 12 && sy >= 0 && sy < 7;
        const Pixel expected = inDestination && sourceOnSurface ? before.At(sx, sy) : before.At(x, y);
        EXPECT_EQ(s.At(x, y), expected) << x << "," << y;
      }
    }
  }
}

TEST(SurfaceCreate, ReusesStorageAndStartsBlackWithDefaultPenAndPosition) {
  Surface s(5, 4);
  s.FillSolidRect({0, 0, 5, 4}, Rgb(9, 9, 9));
  s.SelectPen(Pen{Rgb(255, 0, 0)});
  s.MoveTo(3, 3);
  const Pixel* storage = s.Pixels();
  s.Release();
  EXPECT_TRUE(s.Empty());
  s.Create(5, 4);
  EXPECT_EQ(s.Pixels(), storage);
  EXPECT_TRUE(std::all_of(s.Pixels(), s.Pixels() + 20, [](Pixel p) { return p == 0; }));
  EXPECT_EQ(s.CurrentPosition(), (Point{0, 0}));
  EXPECT_EQ(s.SelectPen(Pen{}), Pen{});
  s.Create(0, 4);
  EXPECT_TRUE(s.Empty());
  EXPECT_EQ(s.Width(), 0);
}

}  // namespace
