// The throughput sampler: every 500 ms the selected interface's traffic as
// two figures for the graph, and the graph's scale fitted to the peak of the
// last 106 samples.
#include <algorithm>
#include <array>

#include "app/DruvexDlg.h"
#include "monitor/throughput.h"
#include "res/resource_ids.h"

namespace {

constexpr int kSlots = 106;  // samples a peak is held for: 53 seconds
static_assert(std::tuple_size_v<decltype(CDruvexDlg::levelHistory)> == kSlots);

constexpr std::array<int, 5> kLevelBounds = {10, 50, 100, 250, 500};
constexpr int kTopLevel = 1000;

// The slot of the highest level in the ring; among equal levels the highest
// slot wins (the position in the ring, not the most recent sample).
int HighestSlot(const std::array<std::int32_t, kSlots>& levels) {
  int best = 0;
  std::int32_t bestValue = 1;
  for (int i = 0; i < kSlots; ++i) {
    if (levels[i] >= bestValue) {
      best = i;
      bestValue = levels[i];
    }
  }
  return best;
}

// Samples until `slot` is written again, counted from the sample that has
// just been written at `current` (106 when they are the same slot).
int SamplesUntilRewritten(int current, int slot) {
  return current >= slot ? kSlots - (current - slot) : slot - current;
}

}  // namespace

void CDruvexDlg::TakeBaseline() {
  const platform::IfRow row = ReadSelectedRow();
  lastOutOctets = row.OutOctets32();
  lastInOctets = row.InOctets32();
  speedScale = SpeedScaleFor(row.speed);
}

void CDruvexDlg::CreateGraph() {
  // The graph lies over its placeholder, which stays where it is.
  histogram.Create(GetDlgItemRect(res::kGraphPlaceholder), *this, res::kGraph);
  histogram.SetRange(1, 10);
  histogram.SetSpeed(500);
}

int CDruvexDlg::ScaleLevelFor(int value) {
  for (int bound : kLevelBounds) {
    if (value < bound) return bound;
  }
  return kTopLevel;
}

void CDruvexDlg::SetScaleLabels() {
  topLabelText = monitor::PercentLabel(scaleLevel / 10.0);
  middleLabelText = monitor::PercentLabel(scaleLevel / 20.0);
  bottomLabelText = "0%";
}

void CDruvexDlg::SampleThroughput() {
  const platform::IfRow row = ReadSelectedRow(RowReading::CountersOnly);
  inSample = monitor::ThroughputFigure(row.InOctets32(), lastInOctets, speedScale);
  lastInOctets = row.InOctets32();
  outSample = monitor::ThroughputFigure(row.OutOctets32(), lastOutOctets, speedScale);
  lastOutOctets = row.OutOctets32();
  if (inSample == 0) inSample = 1;
  if (outSample == 0) outSample = 1;

  if (historyIndex >= kSlots || historyIndex < 0) historyIndex = 0;
  const int level = std::max(ScaleLevelFor(inSample), ScaleLevelFor(outSample));
  levelHistory[historyIndex] = level;

  if (level >= scaleLevel) {
    // A new peak, or the current one again: hold it for a full ring.
    peakHoldTicks = kSlots;
    scaleLevel = level;
    histogram.SetRange(1, scaleLevel);
    SetScaleLabels();
    UpdateData(false);
  } else if (peakHoldTicks < 1) {
    // The peak has left the ring: fall to the highest level still in it.
    const int best = HighestSlot(levelHistory);
    scaleLevel = levelHistory[best];
    histogram.SetRange(1, scaleLevel);
    peakHoldTicks = SamplesUntilRewritten(historyIndex, best);
    SetScaleLabels();
    UpdateData(false);
  } else {
    --peakHoldTicks;
  }
  ++historyIndex;

  // Download first, upload second.
  histogram.AddValues(static_cast<unsigned>(inSample), static_cast<unsigned>(outSample));
}
