// The graph redraws its whole history at every tick. It does so without
// scrolling its picture at each step; this compares what it shows, tick by
// tick, with a picture built the plain way: the lattice, then for every
// step the level segments, the cleared strip, a scroll of the whole picture
// by 3 columns and the grid drawn into the freed columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>

#include "controls/HistogramCtrl.h"
#include "platform/headless/headless_backend.h"
#include "platform/services.h"

namespace {

using platform::Point;
using platform::Rect;
using platform::Rgb;
using platform::gdi::Pen;
using platform::gdi::Surface;

constexpr int kPitch = 13;
constexpr int kStep = 3;
constexpr int kHistory = 110;

// The graph's picture, built step by step with a scroll at every step.
class PlainGraph {
 public:
  PlainGraph(int width, int height) : width_(width), height_(height) {}

  void SetSpan(std::uint32_t span) { span_ = span; }

  const Surface& Tick(std::uint32_t value1, std::uint32_t value2) {
    Advance();
    Push(history1_, value1);
    Push(history2_, value2);
    Base();
    Segment(level1_, last1_, history1_.front(), green_);
    Segment(level2_, last2_, history2_.front(), red_);
    Scroll();
    for (std::size_t i = 0; i < history1_.size(); ++i) {
      Segment(level1_, last1_, history1_[i], green_);
      Segment(level2_, last2_, history2_[i], red_);
      Scroll();
    }
    Segment(level1_, last1_, value1, green_);
    Segment(level2_, last2_, value2, red_);
    return picture_;
  }

 private:
  static void Push(std::deque<std::uint32_t>& history, std::uint32_t value) {
    if (history.size() == kHistory) history.pop_front();
    history.push_back(value);
  }
  void Advance() {
    phase_ -= kStep;
    if (phase_ < 0) phase_ += kPitch;
  }
  void Line(int x0, int y0, int x1, int y1) {
    picture_.MoveTo(x0, y0);
    picture_.LineTo(x1, y1);
  }
  void Base() {
    picture_.Create(width_, height_);
    picture_.FillSolidRect(Rect{0, 0, width_, height_}, black_);
    picture_.SelectPen(grid_);
    for (int x = -1; x < width_; x += kPitch) Line(x, 0, x, height_);
    for (int y = -1; y < height_; y += kPitch) Line(0, y, width_, y);
    level1_ = last1_ = level2_ = last2_ = height_ + 1;
  }
  void Segment(int& level, int& last, std::uint32_t value, Pen pen) {
    if (value != 0) {
      const long long y = height_ - static_cast<long long>(std::uint64_t{value} * height_ / span_);
      level = static_cast<int>(std::max(y, -(1LL << 30)));
    }
    if (last == height_ + 1) last = level;
    picture_.SelectPen(pen);
    Line(width_ - 14, last, width_ - 11, level);
    last = level;
  }
  void Scroll() {
    picture_.FillSolidRect(Rect{width_ - kStep, 0, width_, height_}, black_);
    picture_.CopyWithin(Rect{0, 0, width_, height_}, Point{kStep, 0});
    picture_.SelectPen(grid_);
    Advance();
    const int x = width_ - ((width_ - phase_) % kPitch) - 1;
    Line(x, 0, x, height_);
    for (int y = -1; y < height_; y += kPitch) Line(width_ - 6, y, width_, y);
  }

  int width_;
  int height_;
  std::uint32_t span_ = 10;
  int phase_ = kPitch;
  int level1_ = 0, last1_ = 0, level2_ = 0, last2_ = 0;
  std::deque<std::uint32_t> history1_, history2_;
  Surface picture_;
  const platform::Color black_ = Rgb(0, 0, 0);
  const Pen grid_{Rgb(0, 130, 66)};
  const Pen green_{Rgb(0, 255, 0)};
  const Pen red_{Rgb(255, 0, 0)};
};

TEST(HistogramReplayTest, EveryTickShowsThePictureOfAScrolledReplay) {
  platform::headless::HeadlessBackend backend;
  platform::ScopedService<platform::ui::Backend> slot(backend);
  struct Size {
    int width, height;
  };
  // The placeholder's size at two desktop fonts, a tiny one and one narrower
  // than a full history.
  for (const Size size : {Size{325, 68}, Size{383, 72}, Size{20, 9}, Size{200, 40}}) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    platform::ui::Window parent;
    CHistogramCtrl graph;
    ASSERT_TRUE(graph.Create(Rect{0, 0, size.width + 4, size.height + 4}, parent, 1000));
    PlainGraph plain(size.width, size.height);
    std::mt19937 random(size.width);
    std::uniform_int_distribution<int> pick(0, 40);
    const std::uint32_t spans[] = {10, 50, 100, 250, 500, 1000};
    std::uint32_t span = 10;
    graph.SetRange(1, 10);
    for (int tick = 0; tick < 140; ++tick) {
      if (tick % 17 == 16) span = spans[static_cast<std::size_t>(pick(random)) % 6];
      graph.SetRange(1, static_cast<int>(span));
      plain.SetSpan(span);
      // Mostly small figures, some zero (the line carries on), some far above the range.
      const int draw = pick(random);
      const std::uint32_t v1 = draw < 5 ? 0u : draw > 37 ? 5000u : static_cast<std::uint32_t>(draw * span / 40);
      const std::uint32_t v2 = static_cast<std::uint32_t>(pick(random)) * span / 30;
      graph.AddValues(v1, v2);
      platform::headless::HeadlessBackend::FireTimer(graph, 0);
      const Surface& expected = plain.Tick(v1, v2);
      const Surface* shown = graph.Picture();
      ASSERT_NE(shown, nullptr);
      ASSERT_EQ(shown->Width(), expected.Width());
      ASSERT_TRUE(std::equal(shown->Pixels(), shown->Pixels() + shown->Width() * shown->Height(), expected.Pixels()))
          << "tick " << tick;
    }
  }
}

}  // namespace
