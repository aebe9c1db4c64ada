#include "controls/HistogramCtrl.h"

#include <cstdint>
#include <limits>

#include "platform/ui_backend.h"

using platform::Point;
using platform::Rect;
namespace gdi = platform::gdi;

namespace {

// Where a level far above the range is kept: far enough above the picture
// that a line to it leaves the top exactly as a line to the true level
// would, and far enough from the 32-bit limit that no arithmetic wraps.
constexpr long long kFarAbove = -(1LL << 30);

}  // namespace

CHistogramCtrl::CHistogramCtrl() { SetRange(1, 100); }

CHistogramCtrl::~CHistogramCtrl() {
  // The window goes first so that no tick or paint reaches a half-released
  // control; then the surface, the queues and the histories.
  DestroyWindow();
  memoryDC.reset();
  pending1.reset();
  pending2.reset();
  history1.reset();
  history2.reset();
}

bool CHistogramCtrl::Create(const Rect& rect, platform::ui::Window& parent, unsigned id) {
  if (HasWindow()) return false;
  auto host = platform::ui::CurrentBackend().CreateChildHost(*this, parent, rect, static_cast<int>(id),
                                                             /*clientEdge*/ true);
  if (!host) return false;
  AttachHost(std::move(host));
  memoryDC = std::make_unique<gdi::Surface>();
  pending1 = std::make_unique<Queue>();
  history1 = std::make_unique<Queue>();
  history2 = std::make_unique<Queue>();
  pending2 = std::make_unique<Queue>();
  clientRect = GetClientRect();
  if (!BuildBasePicture()) return false;
  SetSpeed(1000);
  return true;
}

void CHistogramCtrl::SetRange(int lower, int upper) {
  // An inverted range would make the span 0 (a division by zero at the next
  // tick) or meaningless; the previous range stays instead. So does the one
  // range whose span does not fit in 32 bits.
  const long long span = static_cast<long long>(upper) - lower + 1;
  if (span < 1 || span > std::numeric_limits<std::uint32_t>::max()) return;
  rangeSpan = static_cast<std::uint32_t>(span);
  rangeBias = static_cast<std::uint32_t>(lower) - 1u;
}

void CHistogramCtrl::AddValues(unsigned value1, unsigned value2) {
  if (!pending1 || !pending2) return;
  pending1->push_back(value1 - rangeBias);
  pending2->push_back(value2 - rangeBias);
}

unsigned CHistogramCtrl::SetSpeed(unsigned milliseconds) {
  const unsigned previous = timerInterval;
  timerInterval = milliseconds;
  KillTimer(0);
  if (milliseconds != 0) SetTimer(0, milliseconds);
  return previous;
}

void CHistogramCtrl::OnPaint(platform::ui::PaintContext& dc) {
  if (!HasSurface()) return;
  dc.DrawSurface(*memoryDC, Rect{0, 0, clientRect.right, clientRect.bottom}, Point{0, 0});
}

void CHistogramCtrl::OnTimer(unsigned /*id*/) {
  if (!HasSurface()) return;
  AdvanceGridPhase();
  const std::uint32_t average1 = TakeAverage(Series::First);
  const std::uint32_t average2 = TakeAverage(Series::Second);
  if (!RedrawFromHistory()) return;
  // The averages are the newest history entries: these are flat segments
  // that carry the lines on at their current levels.
  DrawLevelSegment(Series::First, average1);
  DrawLevelSegment(Series::Second, average2);
  Invalidate();
}

void CHistogramCtrl::DrawGridLine(int x0, int y0, int x1, int y1) {
  memoryDC->MoveTo(x0 + originX_, y0);
  memoryDC->LineTo(x1 + originX_, y1);
}

bool CHistogramCtrl::BuildBasePicture() {
  if (!HasWindow() || !memoryDC || HasSurface()) return false;
  memoryDC->Create(clientRect.Width(), clientRect.Height());
  if (memoryDC->Empty()) return false;  // a window with no client area has nothing to draw on

  const int left = clientRect.left, top = clientRect.top, right = clientRect.right, bottom = clientRect.bottom;
  memoryDC->FillSolidRect(clientRect, backColor);
  memoryDC->SelectPen(gdi::Pen{gridColor});
  // The lattice starts one pixel outside the client area, so the first
  // visible line is at 12.
  for (int x = left - 1; x < right; x += kGridPitch) DrawGridLine(x, top, x, bottom);
  for (int y = top - 1; y < bottom; y += kGridPitch) DrawGridLine(left, y, right, y);

  level1 = lastLevel1 = level2 = lastLevel2 = bottom + 1;
  Invalidate();
  return true;
}

std::uint32_t CHistogramCtrl::TakeAverage(Series series) {
  Queue& pending = series == Series::First ? *pending1 : *pending2;
  Queue& history = series == Series::First ? *history1 : *history2;

  // Summed in 64 bits: samples queued over a long stop must not wrap into a
  // small average. Where no 32-bit sum would wrap the result is the same.
  std::uint64_t sum = 0;
  for (std::uint32_t sample : pending) sum += sample;
  const std::uint64_t count = pending.size();
  pending.clear();
  const auto average = static_cast<std::uint32_t>(count == 0 ? 0 : sum / count);

  if (historyCount >= kMaxHistory) history.pop_front();
  history.push_back(average);
  // Both series share the count; it moves once per tick, after the second.
  if (series == Series::Second && historyCount < kMaxHistory) ++historyCount;
  return average;
}

void CHistogramCtrl::DrawLevelSegment(Series series, std::uint32_t value) {
  int& level = series == Series::First ? level1 : level2;
  int& lastLevel = series == Series::First ? lastLevel1 : lastLevel2;
  const int bottom = clientRect.bottom, right = clientRect.right;

  // A value of 0 carries the line on at its level. Otherwise the value's
  // share of the range measured down from the top; values above the range
  // lie above the picture and their lines leave it at the top. The product
  // is taken in 64 bits so that a huge value can never wrap back into view.
  if (value != 0) {
    const long long drop =
        static_cast<long long>(std::uint64_t{value} * static_cast<std::uint32_t>(bottom) / rangeSpan);
    const long long y = bottom - drop;
    level = static_cast<int>(y < kFarAbove ? kFarAbove : y);
  }
  // A series with no level yet starts flat at its first one, not with an
  // edge rising from below the picture.
  if (lastLevel == bottom + 1) lastLevel = level;

  memoryDC->SelectPen(series == Series::First ? seriesPen1 : seriesPen2);
  memoryDC->MoveTo(right - 14 + originX_, lastLevel);
  memoryDC->LineTo(right - 11 + originX_, level);
  lastLevel = level;
}

void CHistogramCtrl::AdvanceGridPhase() {
  gridPhase -= kScrollStep;
  if (gridPhase < 0) gridPhase += kGridPitch;
}

void CHistogramCtrl::ScrollStep() {
  const int top = clientRect.top, right = clientRect.right, bottom = clientRect.bottom;
  // Clear the strip at the right edge, then scroll the picture 3 columns
  // left: drawn ahead, that is the drawing origin moving 3 columns right,
  // over columns that are still background, exactly what a scroll leaves in
  // the 3 columns it vacates.
  memoryDC->FillSolidRect(Rect{right - kScrollStep + originX_, top, right + originX_, bottom}, backColor);
  originX_ += kScrollStep;

  memoryDC->SelectPen(gdi::Pen{gridColor});
  AdvanceGridPhase();
  const int x = right - ((right - gridPhase) % kGridPitch) - 1;
  DrawGridLine(x, top, x, bottom);
  for (int y = top - 1; y < bottom; y += kGridPitch) DrawGridLine(right - 6, y, right, y);
}

bool CHistogramCtrl::RedrawFromHistory() {
  const bool replay = !history1->empty() && !history2->empty();
  // Each step of the replay scrolls the picture kScrollStep columns left.
  // Instead of moving the pixels at every step, everything is drawn where the
  // remaining scrolls would take it: the drawing origin starts that many
  // steps to the left and moves right by one step at each scroll, reaching 0
  // with the last. What falls left of the picture is clipped away, as a
  // scroll would have pushed it out.
  originX_ = replay ? -kScrollStep * (static_cast<int>(history1->size()) + 1) : 0;
  memoryDC->Release();
  if (!BuildBasePicture()) {
    originX_ = 0;
    return false;
  }
  if (!replay) return true;

  // The oldest pair is drawn once more before the replay, so the oldest
  // level is one step wider than the others.
  DrawLevelSegment(Series::First, history1->front());
  DrawLevelSegment(Series::Second, history2->front());
  Invalidate();
  ScrollStep();
  for (std::size_t i = 0; i < history1->size(); ++i) {
    DrawLevelSegment(Series::First, (*history1)[i]);
    DrawLevelSegment(Series::Second, (*history2)[i]);
    Invalidate();
    ScrollStep();
  }
  return true;
}
