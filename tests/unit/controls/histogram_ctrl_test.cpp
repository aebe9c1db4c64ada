// The throughput graph on the headless backend: its picture after each
// tick, pixel by pixel, on a client area of 100 × 64.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "controls/HistogramCtrl.h"
#include "platform/headless/headless_backend.h"
#include "platform/services.h"

namespace {

using platform::Rect;
using platform::Rgb;
using platform::gdi::Pixel;
using platform::gdi::Surface;
using platform::gdi::ToPixel;
using platform::headless::HeadlessBackend;
using platform::headless::HeadlessChildHost;

constexpr Pixel kBlack = ToPixel(Rgb(0, 0, 0));
constexpr Pixel kGrid = ToPixel(Rgb(0, 130, 66));
constexpr Pixel kGreen = ToPixel(Rgb(0, 255, 0));
constexpr Pixel kRed = ToPixel(Rgb(255, 0, 0));

constexpr int kRight = 100;   // client width
constexpr int kBottom = 64;   // client height

class HistogramTest : public ::testing::Test {
 protected:
  HistogramTest() : slot_(backend) {}

  // The control over a rectangle whose client area, inside the 2-pixel
  // edge, is kRight × kBottom; range 1..10 and ticking every 500 ms, as the
  // main window sets it up.
  void Create() {
    ASSERT_TRUE(graph.Create(Rect{10, 20, 10 + kRight + 4, 20 + kBottom + 4}, parent, 1000));
    graph.SetRange(1, 10);
    graph.SetSpeed(500);
  }
  void Tick() { HeadlessBackend::FireTimer(graph, 0); }
  void TickWith(unsigned value1, unsigned value2) {
    graph.AddValues(value1, value2);
    Tick();
  }
  const Surface& Picture() {
    const Surface* picture = graph.Picture();
    EXPECT_NE(picture, nullptr);
    static const Surface none;
    return picture ? *picture : none;
  }
  HeadlessChildHost& Host() { return dynamic_cast<HeadlessChildHost&>(*backend.HostOf(graph)); }

  // Every pixel of one colour, as (x, y).
  std::vector<std::pair<int, int>> PixelsOf(Pixel colour) {
    std::vector<std::pair<int, int>> found;
    const Surface& s = Picture();
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x)
        if (s.At(x, y) == colour) found.push_back({x, y});
    return found;
  }
  // The columns of one row that hold a colour.
  std::vector<int> ColumnsOf(Pixel colour, int y) {
    std::vector<int> columns;
    for (auto [px, py] : PixelsOf(colour))
      if (py == y) columns.push_back(px);
    return columns;
  }
  static std::vector<int> Span(int first, int last) {
    std::vector<int> v;
    for (int x = first; x <= last; ++x) v.push_back(x);
    return v;
  }

  HeadlessBackend backend;
  platform::ui::Window parent;
  CHistogramCtrl graph;

 private:
  platform::ScopedService<platform::ui::Backend> slot_;
};

TEST_F(HistogramTest, CreateDrawsTheEmptyLatticeAndStartsTheTimer) {
  ASSERT_TRUE(graph.Create(Rect{10, 20, 10 + kRight + 4, 20 + kBottom + 4}, parent, 1000));
  EXPECT_EQ(graph.ClientArea(), (Rect{0, 0, kRight, kBottom}));
  EXPECT_EQ(Host().id, 1000);
  EXPECT_TRUE(Host().HasTimer(0));
  EXPECT_EQ(Host().TimerPeriod(0), 1000u);
  EXPECT_EQ(graph.Level1(), kBottom + 1);
  EXPECT_EQ(graph.LastLevel2(), kBottom + 1);

  const Surface& s = Picture();
  ASSERT_EQ(s.Width(), kRight);
  ASSERT_EQ(s.Height(), kBottom);
  for (int y = 0; y < kBottom; ++y) {
    for (int x = 0; x < kRight; ++x) {
      const bool onGrid = x % 13 == 12 || y % 13 == 12;  // 12, 25, 38, ...
      ASSERT_EQ(s.At(x, y), onGrid ? kGrid : kBlack) << x << "," << y;
    }
  }
}

TEST_F(HistogramTest, ValuesMapToLevelsOfTheRangeAndAboveItLeaveThePicture) {
  struct Case {
    unsigned value;
    int expectedY;  // -1: no pixel of the series in the picture
  };
  const Case cases[] = {
      {10, 0},
      {5, 32},
      {1, 58},
      {20, -1},          // level -64, above the top edge
      {(1u << 26) + 1, -1},  // far above: must not wrap back into view near the bottom
  };
  for (const Case& c : cases) {
    for (bool first : {true, false}) {
      SCOPED_TRACE(testing::Message() << "value " << c.value << (first ? " series 1" : " series 2"));
      HeadlessBackend localBackend;
      platform::ScopedService<platform::ui::Backend> localSlot(localBackend);
      CHistogramCtrl g;
      ASSERT_TRUE(g.Create(Rect{0, 0, kRight + 4, kBottom + 4}, parent, 1000));
      g.SetRange(1, 10);
      g.AddValues(first ? c.value : 0, first ? 0 : c.value);
      HeadlessBackend::FireTimer(g, 0);
      const Pixel ink = first ? kGreen : kRed;
      const Surface& s = *g.Picture();
      std::vector<std::pair<int, int>> found;
      for (int y = 0; y < kBottom; ++y)
        for (int x = 0; x < kRight; ++x)
          if (s.At(x, y) == ink) found.push_back({x, y});
      if (c.expectedY < 0) {
        EXPECT_TRUE(found.empty());
      } else {
        // The first tick draws the entry twice and the flat end once: 9 columns.
        std::vector<std::pair<int, int>> expected;
        for (int x = kRight - 20; x <= kRight - 12; ++x) expected.push_back({x, c.expectedY});
        EXPECT_EQ(found, expected);
      }
      // The other series has no level yet and stays below the picture.
      for (int y = 0; y < kBottom; ++y)
        for (int x = 0; x < kRight; ++x) ASSERT_NE(s.At(x, y), first ? kRed : kGreen);
    }
  }
}

TEST_F(HistogramTest, ZeroAveragesAtTheStartStayBelowAndTheFirstValueStartsFlat) {
  Create();
  Tick();
  Tick();
  EXPECT_EQ(graph.Level1(), kBottom + 1);
  EXPECT_TRUE(PixelsOf(kGreen).empty());
  TickWith(5, 0);
  // No rising edge from the bottom: the line begins at its own level.
  EXPECT_EQ(ColumnsOf(kGreen, 32), Span(kRight - 17, kRight - 12));
  EXPECT_EQ(PixelsOf(kGreen).size(), 6u);
}

TEST_F(HistogramTest, ATickWithNothingQueuedContinuesFlat) {
  Create();
  TickWith(5, 8);
  Tick();
  EXPECT_EQ(graph.History1()->back(), 0u);
  EXPECT_EQ(ColumnsOf(kGreen, 32), Span(kRight - 23, kRight - 12));
  EXPECT_EQ(PixelsOf(kGreen).size(), 12u);
  EXPECT_EQ(ColumnsOf(kRed, 13), Span(kRight - 23, kRight - 12));
  EXPECT_EQ(PixelsOf(kRed).size(), 12u);
}

TEST_F(HistogramTest, NewestPairAndFlatEndSitLeftOfAnElevenColumnMargin) {
  Create();
  TickWith(2, 8);   // levels 52 and 13
  TickWith(10, 5);  // levels 0 and 32: a rising and a falling edge
  TickWith(10, 5);  // the same again: the newest replayed pair is flat
  // Newest replayed pair at right-17 .. right-15, flat end at right-14 .. right-12.
  EXPECT_EQ(ColumnsOf(kGreen, 0), Span(kRight - 17, kRight - 12));
  EXPECT_EQ(ColumnsOf(kRed, 32), Span(kRight - 17, kRight - 12));
  // The edges lie in the step before, right-20 .. right-18.
  EXPECT_EQ(ColumnsOf(kGreen, 45), std::vector<int>{kRight - 20});
  EXPECT_EQ(ColumnsOf(kGreen, 30), std::vector<int>{kRight - 19});
  EXPECT_EQ(ColumnsOf(kRed, 20), std::vector<int>{kRight - 19});
  // The 11 columns at the right edge hold background and grid only.
  const Surface& s = Picture();
  for (int y = 0; y < kBottom; ++y)
    for (int x = kRight - 11; x < kRight; ++x)
      ASSERT_TRUE(s.At(x, y) == kBlack || s.At(x, y) == kGrid) << x << "," << y;
}

TEST_F(HistogramTest, SamplesQueuedWhileStoppedAverageIntoOneTruncatedEntry) {
  Create();
  EXPECT_EQ(graph.SetSpeed(0), 500u);
  EXPECT_FALSE(Host().HasTimer(0));
  graph.AddValues(1, 7);
  graph.AddValues(2, 7);
  graph.AddValues(2, 8);
  backend.AdvanceTime(5000);
  EXPECT_EQ(graph.HistoryCount(), 0);  // stopped: no tick

  EXPECT_EQ(graph.SetSpeed(500), 0u);
  backend.AdvanceTime(500);
  EXPECT_EQ(graph.HistoryCount(), 1);
  EXPECT_EQ(*graph.History1(), (std::deque<std::uint32_t>{1}));
  EXPECT_EQ(*graph.History2(), (std::deque<std::uint32_t>{7}));
  EXPECT_EQ(ColumnsOf(kGreen, 58), Span(kRight - 20, kRight - 12));
  backend.AdvanceTime(500);
  EXPECT_EQ(graph.HistoryCount(), 2);  // ticking resumed with the history kept
}

TEST_F(HistogramTest, LargeQueuedSamplesDoNotWrapTheirSum) {
  Create();
  graph.SetSpeed(0);
  graph.AddValues(0xC0000000u, 3);
  graph.AddValues(0xC0000000u, 4);
  graph.SetSpeed(500);
  Tick();
  EXPECT_EQ(graph.History1()->back(), 0xC0000000u);
  EXPECT_EQ(graph.History2()->back(), 3u);
}

TEST_F(HistogramTest, TheHistoryKeepsTheNewest110Ticks) {
  Create();
  for (unsigned tick = 1; tick <= 111; ++tick) TickWith(tick, tick + 1000);
  EXPECT_EQ(graph.HistoryCount(), 110);
  ASSERT_EQ(graph.History1()->size(), 110u);
  ASSERT_EQ(graph.History2()->size(), 110u);
  EXPECT_EQ(graph.History1()->front(), 2u);
  EXPECT_EQ(graph.History1()->back(), 111u);
  EXPECT_EQ(graph.History2()->front(), 1002u);
  TickWith(5, 5);
  EXPECT_EQ(graph.HistoryCount(), 110);
  EXPECT_EQ(graph.History1()->front(), 3u);
}

TEST_F(HistogramTest, SetRangeChangesNothingUntilTheNextTickRedrawsAtTheNewRange) {
  Create();
  TickWith(5, 0);
  Host().Paint();
  const Surface before = Picture();
  const Surface shownBefore = Host().screen;
  graph.SetRange(1, 20);
  Host().Paint();
  EXPECT_EQ(std::vector<Pixel>(Picture().Pixels(), Picture().Pixels() + kRight * kBottom),
            std::vector<Pixel>(before.Pixels(), before.Pixels() + kRight * kBottom));
  EXPECT_EQ(std::vector<Pixel>(Host().screen.Pixels(), Host().screen.Pixels() + kRight * kBottom),
            std::vector<Pixel>(shownBefore.Pixels(), shownBefore.Pixels() + kRight * kBottom));
  Tick();  // the stored 5 is redrawn at 64 - 5*64/20 = 48
  EXPECT_TRUE(ColumnsOf(kGreen, 32).empty());
  EXPECT_EQ(ColumnsOf(kGreen, 48), Span(kRight - 23, kRight - 12));
}

TEST_F(HistogramTest, PaintShowsTheSurfaceAsItIs) {
  Create();
  TickWith(10, 5);
  Host().Paint();
  const Surface& shown = Host().screen;
  ASSERT_EQ(shown.Width(), kRight);
  ASSERT_EQ(shown.Height(), kBottom);
  for (int y = 0; y < kBottom; ++y)
    for (int x = 0; x < kRight; ++x) ASSERT_EQ(shown.At(x, y), Picture().At(x, y)) << x << "," << y;
}

TEST_F(HistogramTest, ATickInvalidatesTheWindow) {
  Create();
  const int before = Host().invalidations;
  Tick();
  EXPECT_GT(Host().invalidations, before);
}

TEST_F(HistogramTest, InvertedRangeIsRefusedAndTheGraphKeepsDrawing) {
  Create();
  graph.SetRange(1, 0);  // a span of 0 would divide by zero at the tick
  graph.SetRange(5, 2);
  TickWith(5, 0);
  EXPECT_EQ(ColumnsOf(kGreen, 32), Span(kRight - 20, kRight - 12));  // still 1..10
}

// Without a successful Create the control has no window, surface or queues:
// every call must be harmless.
TEST_F(HistogramTest, CallsOnAControlWithoutASurfaceDoNothing) {
  CHistogramCtrl neverCreated;
  neverCreated.SetRange(1, 10);
  neverCreated.AddValues(3, 4);
  EXPECT_EQ(neverCreated.SetSpeed(500), 0u);
  HeadlessBackend::FireTimer(neverCreated, 0);
  EXPECT_EQ(neverCreated.Picture(), nullptr);
  EXPECT_EQ(neverCreated.HistoryCount(), 0);

  // A rectangle with no room inside its edge: the window exists, the
  // picture cannot be built.
  CHistogramCtrl failed;
  EXPECT_FALSE(failed.Create(Rect{0, 0, 4, 4}, parent, 1000));
  failed.SetRange(1, 10);
  failed.AddValues(3, 4);
  failed.SetSpeed(500);
  backend.AdvanceTime(2000);
  HeadlessBackend::FireTimer(failed, 0);
  auto& host = dynamic_cast<HeadlessChildHost&>(*backend.HostOf(failed));
  host.Paint();
  EXPECT_EQ(failed.Picture(), nullptr);
  EXPECT_EQ(failed.HistoryCount(), 0);

  // A second Create on a live control is refused and leaves it as it was.
  Create();
  TickWith(5, 5);
  EXPECT_FALSE(graph.Create(Rect{0, 0, 50, 50}, parent, 1001));
  EXPECT_EQ(graph.ClientArea(), (Rect{0, 0, kRight, kBottom}));
  EXPECT_EQ(graph.HistoryCount(), 1);
}

}  // namespace
