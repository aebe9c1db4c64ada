#include "controls/HistogramCtrl.h"

CHistogramCtrl::CHistogramCtrl() = default;
CHistogramCtrl::~CHistogramCtrl() = default;

bool CHistogramCtrl::Create(const platform::Rect& /*rect*/, platform::ui::Window& /*parent*/, unsigned /*id*/) {
  return false;
}

void CHistogramCtrl::SetRange(int /*lower*/, int /*upper*/) {}

void CHistogramCtrl::AddValues(unsigned /*value1*/, unsigned /*value2*/) {}

unsigned CHistogramCtrl::SetSpeed(unsigned milliseconds) {
  const unsigned previous = timerInterval;
  timerInterval = milliseconds;
  return previous;
}
