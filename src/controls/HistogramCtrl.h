// The scrolling two-series throughput graph.
// (Interface only for now; the drawing comes with the graph work.)
#pragma once
#include "platform/types.h"
#include "platform/window.h"

class CHistogramCtrl : public platform::ui::Window {
 public:
  CHistogramCtrl();
  ~CHistogramCtrl() override;

  bool Create(const platform::Rect& rect, platform::ui::Window& parent, unsigned id);
  void SetRange(int lower, int upper);
  void AddValues(unsigned value1, unsigned value2);
  unsigned SetSpeed(unsigned milliseconds);

 private:
  unsigned timerInterval = 0;
};
