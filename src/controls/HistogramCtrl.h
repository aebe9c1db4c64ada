// The scrolling two-series throughput graph: black background, dark green
// grid, the first series in green and the second in red. Samples queue
// between ticks; each tick averages them, keeps the averages in a short
// history and draws the whole picture again from that history into an
// off-screen surface, which painting copies to the screen in one piece.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>

#include "platform/gdi.h"
#include "platform/types.h"
#include "platform/window.h"

class CHistogramCtrl : public platform::ui::Window {
 public:
  // The longest history, in ticks.
  static constexpr int kMaxHistory = 110;
  // Grid pitch and scroll step, in pixels.
  static constexpr int kGridPitch = 13;
  static constexpr int kScrollStep = 3;

  CHistogramCtrl();
  ~CHistogramCtrl() override;

  // Creates the window over `rect` of the parent's client area (with a
  // sunken edge), the surface with the empty grid and the queues, and starts
  // the timer at 1000 ms. False on any failure; calls on a control whose
  // Create failed do nothing.
  bool Create(const platform::Rect& rect, platform::ui::Window& parent, unsigned id);
  // Takes effect at the next tick, which redraws the whole history.
  void SetRange(int lower, int upper);
  // Queues one sample of each series; nothing is drawn until the next tick.
  void AddValues(unsigned value1, unsigned value2);
  // Sets the tick interval (0 stops ticking) and returns the previous one.
  unsigned SetSpeed(unsigned milliseconds);

  void OnPaint(platform::ui::PaintContext& dc) override;

  // Read-only views for tests and benchmarks.
  const platform::gdi::Surface* Picture() const { return HasSurface() ? memoryDC.get() : nullptr; }
  int HistoryCount() const { return historyCount; }
  const std::deque<std::uint32_t>* History1() const { return history1.get(); }
  const std::deque<std::uint32_t>* History2() const { return history2.get(); }
  int Level1() const { return level1; }
  int Level2() const { return level2; }
  int LastLevel1() const { return lastLevel1; }
  int LastLevel2() const { return lastLevel2; }
  int GridPhase() const { return gridPhase; }
  unsigned TimerInterval() const { return timerInterval; }
  platform::Rect ClientArea() const { return clientRect; }

 protected:
  // One tick, whatever the timer id.
  void OnTimer(unsigned id) override;

 private:
  enum class Series { First, Second };
  using Queue = std::deque<std::uint32_t>;

  bool HasSurface() const { return memoryDC && !memoryDC->Empty(); }
  bool BuildBasePicture();
  std::uint32_t TakeAverage(Series series);
  void DrawLevelSegment(Series series, std::uint32_t value);
  void ScrollStep();
  bool RedrawFromHistory();
  void AdvanceGridPhase();
  void DrawGridLine(int x0, int y0, int x1, int y1);

  // Fields, in the order the picture's state is described.
  unsigned timerInterval = 0;
  int level1 = 0;
  int lastLevel1 = 0;
  int level2 = 0;
  int lastLevel2 = 0;
  std::uint32_t rangeBias = 0;
  std::unique_ptr<platform::gdi::Surface> memoryDC;  // null until Create; empty while it has no picture
  std::uint32_t rangeSpan = 100;
  platform::Rect clientRect;
  platform::gdi::Pen seriesPen1{platform::Rgb(0, 255, 0)};
  platform::gdi::Pen seriesPen2{platform::Rgb(255, 0, 0)};
  int gridPhase = 13;
  platform::Color backColor = platform::Rgb(0, 0, 0);
  platform::Color gridColor = platform::Rgb(0, 130, 66);
  std::unique_ptr<Queue> pending1;  // the queues and histories are null until Create
  std::unique_ptr<Queue> history1;
  std::unique_ptr<Queue> history2;
  std::unique_ptr<Queue> pending2;

  // Where the drawing of a tick's replay puts the picture's column 0: at or
  // left of the picture, so that each step is drawn where the scrolls still
  // to come will leave it.
  int originX_ = 0;
  int historyCount = 0;
};
