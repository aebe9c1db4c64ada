// The throughput sampler of the main window over a scripted interface
// table: figures, the self-fitting scale with its 106-sample hold, the
// labels, and what the graph is fed.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "monitor/throughput.h"
#include "res/resource_ids.h"
#include "unit/app/dialog_fixture.h"

namespace {

using platform::headless::HeadlessBackend;

// 100 Mb/s: a divisor of 6250 octets per tenth of a percent.
constexpr std::uint32_t kSpeed = 100'000'000;
constexpr std::uint64_t kUnit = 6250;

class SamplerTest : public DialogFixture {
 protected:
  // One interface with the given speed and counters, selected at start.
  void StartWith(std::uint32_t speed = kSpeed, std::uint64_t in = 0, std::uint64_t out = 0) {
    ipHelper.rows.clear();
    index_ = ipHelper.Add("eth0", speed);
    SetCounters(in, out);
    Start();
    in_ = in;
    out_ = out;
  }
  void SetCounters(std::uint64_t in, std::uint64_t out) {
    ipHelper.Find(index_)->inOctets = in;
    ipHelper.Find(index_)->outOctets = out;
  }
  // One sample in which the interface received and sent the given figures
  // (in units of the divisor).
  void Sample(std::uint64_t inFigure = 0, std::uint64_t outFigure = 0) {
    in_ += inFigure * kUnit;
    out_ += outFigure * kUnit;
    SetCounters(in_, out_);
    HeadlessBackend::FireTimer(*dialog, kSampleTimer);
  }
  void Idle(int samples) {
    for (int i = 0; i < samples; ++i) Sample();
  }
  void GraphTick() { HeadlessBackend::FireTimer(dialog->histogram, 0); }

  std::uint32_t index_ = 0;
  std::uint64_t in_ = 0;
  std::uint64_t out_ = 0;

};

TEST_F(SamplerTest, GraphLiesOverItsPlaceholderAndTicksEvery500Milliseconds) {
  StartWith();
  ASSERT_TRUE(dialog->histogram.HasWindow());
  auto& graphHost = dynamic_cast<platform::headless::HeadlessChildHost&>(*backend.HostOf(dialog->histogram));
  EXPECT_EQ(graphHost.id, res::kGraph);
  EXPECT_EQ(graphHost.rect, dialog->GetDlgItemRect(res::kGraphPlaceholder));
  EXPECT_EQ(graphHost.TimerPeriod(0), 500u);
  EXPECT_NE(dialog->histogram.Picture(), nullptr);
  // Range 1..10: a figure of 5 draws half way down.
  dialog->histogram.AddValues(5, 0);
  GraphTick();
  const platform::Rect client = dialog->histogram.ClientArea();
  EXPECT_EQ(dialog->histogram.Level1(), client.bottom - 5 * client.bottom / 10);
}

TEST_F(SamplerTest, NoTrafficKeepsTheLowestScaleAndTheLabelsTurnToDecimalPoints) {
  StartWith(kSpeed, 123'456'789, 987'654'321);
  EXPECT_EQ(Text(res::kTopScaleLabel), "1,0%");
  EXPECT_EQ(Text(res::kMiddleScaleLabel), "0,5%");
  EXPECT_EQ(Text(res::kBottomScaleLabel), "0%");
  for (int i = 0; i < 300; ++i) {
    Sample();
    ASSERT_EQ(dialog->scaleLevel, 10) << "sample " << i;
    ASSERT_EQ(dialog->inSample, 1);
    ASSERT_EQ(dialog->outSample, 1);
  }
  EXPECT_EQ(Text(res::kTopScaleLabel), "1.0%");
  EXPECT_EQ(Text(res::kMiddleScaleLabel), "0.5%");
  EXPECT_EQ(Text(res::kBottomScaleLabel), "0%");
}

TEST_F(SamplerTest, DownloadAndUploadAreMeasuredApartAndTheLargerSetsTheScale) {
  struct Case {
    std::uint64_t in, out;
    int level;
    const char* top;
    const char* middle;
  };
  const Case cases[] = {
      {0, 0, 10, "1.0%", "0.5%"},      {9, 3, 10, "1.0%", "0.5%"},         {10, 2, 50, "5.0%", "2.5%"},
      {2, 10, 50, "5.0%", "2.5%"},     {60, 5, 100, "10.0%", "5.0%"},      {5, 99, 100, "10.0%", "5.0%"},
      {100, 0, 250, "25.0%", "12.5%"}, {499, 260, 500, "50.0%", "25.0%"},  {7, 500, 1000, "100.0%", "50.0%"},
      {3000, 1, 1000, "100.0%", "50.0%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "in " << c.in << " out " << c.out);
    StartWith();
    Sample(c.in, c.out);
    EXPECT_EQ(dialog->scaleLevel, c.level);
    EXPECT_EQ(Text(res::kTopScaleLabel), c.top);
    EXPECT_EQ(Text(res::kMiddleScaleLabel), c.middle);
    EXPECT_EQ(Text(res::kBottomScaleLabel), "0%");
    // The graph gets the figures themselves, download first.
    GraphTick();
    EXPECT_EQ(dialog->histogram.History1()->back(), c.in == 0 ? 1u : c.in);
    EXPECT_EQ(dialog->histogram.History2()->back(), c.out == 0 ? 1u : c.out);
  }
}

TEST_F(SamplerTest, ABurstHoldsFor106SamplesThenFallsToTheHighestLevelLeft) {
  StartWith();
  Sample(200, 0);  // level 250, slot 0
  EXPECT_EQ(dialog->scaleLevel, 250);
  EXPECT_EQ(Text(res::kTopScaleLabel), "25.0%");
  Idle(4);
  Sample(0, 60);  // level 100, slot 5
  // 101 more: the burst was 106 samples ago and its slot has just been
  // written again, yet the scale holds until the next sample.
  Idle(101);
  EXPECT_EQ(dialog->scaleLevel, 250);
  EXPECT_EQ(dialog->peakHoldTicks, 0);
  Sample();  // the 107th after the burst
  EXPECT_EQ(dialog->scaleLevel, 100);
  EXPECT_EQ(Text(res::kTopScaleLabel), "10.0%");
  EXPECT_EQ(Text(res::kMiddleScaleLabel), "5.0%");
  EXPECT_EQ(dialog->peakHoldTicks, 4);  // slot 5 is written again 4 samples after slot 1
  // The 100 holds for 106 samples after its own, then everything is idle.
  Idle(4);
  EXPECT_EQ(dialog->scaleLevel, 100);
  Sample();
  EXPECT_EQ(dialog->scaleLevel, 10);
  EXPECT_EQ(Text(res::kTopScaleLabel), "1.0%");
}

TEST_F(SamplerTest, ARepeatedPeakRenewsTheHold) {
  StartWith();
  Sample(300, 0);  // 500
  Idle(50);
  Sample(0, 400);  // 500 again: held a full ring from here
  Idle(106);
  EXPECT_EQ(dialog->scaleLevel, 500);
  Sample();
  EXPECT_EQ(dialog->scaleLevel, 10);
}

TEST_F(SamplerTest, AmongEqualMaximaTheHigherSlotDecidesTheHold) {
  StartWith();
  Sample(300, 0);  // 500 at slot 0
  Idle(2);
  Sample(150, 0);  // 250 at slot 3
  Idle(46);
  Sample(0, 150);  // 250 at slot 50
  Idle(55);        // through slot 105
  EXPECT_EQ(dialog->scaleLevel, 500);
  Sample();  // slot 0 again: hold runs out here
  EXPECT_EQ(dialog->scaleLevel, 500);
  Sample();  // slot 1: the search finds 250 at slots 3 and 50 and takes 50
  EXPECT_EQ(dialog->scaleLevel, 250);
  EXPECT_EQ(dialog->peakHoldTicks, 49);
  // Slot 3 is overwritten two samples later; the scale stays at 250 until
  // slot 50 is, and falls at the sample after.
  Idle(49);
  EXPECT_EQ(dialog->scaleLevel, 250);
  EXPECT_EQ(dialog->peakHoldTicks, 0);
  Sample();
  EXPECT_EQ(dialog->scaleLevel, 10);
}

TEST_F(SamplerTest, EqualMaximaAreRankedByPositionInTheRingNotByAge) {
  StartWith();
  Sample(300, 0);  // 500 at slot 0
  Idle(99);
  Sample(150, 0);  // 250 at slot 100
  Idle(5);
  Sample(150, 0);  // 250 at slot 0, newer than slot 100
  EXPECT_EQ(dialog->scaleLevel, 500);
  Sample();  // slot 1: the search takes slot 100, written again 99 samples on
  EXPECT_EQ(dialog->scaleLevel, 250);
  EXPECT_EQ(dialog->peakHoldTicks, 99);
}

TEST_F(SamplerTest, SlowOrUnknownSpeedsUseTheDivisorOne) {
  struct Case {
    std::uint32_t speed;
    std::int32_t figure;  // for 300 octets in and out
  };
  const Case cases[] = {{0, 300}, {15'999, 300}, {16'000, 300}, {32'000, 150}, {48'000, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed);
    StartWith(c.speed, 1'000'000, 2'000'000);
    SetCounters(1'000'300, 2'000'300);
    HeadlessBackend::FireTimer(*dialog, kSampleTimer);
    EXPECT_EQ(dialog->inSample, c.figure);
    EXPECT_EQ(dialog->outSample, c.figure);
  }
}

TEST_F(SamplerTest, ACounterWrapGivesTheTrueSmallFigure) {
  // 10000 octets in and 20000 out across the 2^32 boundary of the counters.
  StartWith(kSpeed, (1ULL << 32) - 1000, (1ULL << 33) - 5000);
  SetCounters((1ULL << 32) + 9000, (1ULL << 33) + 15000);
  HeadlessBackend::FireTimer(*dialog, kSampleTimer);
  EXPECT_EQ(dialog->inSample, 1);   // 10000 / 6250
  EXPECT_EQ(dialog->outSample, 3);  // 20000 / 6250
  EXPECT_EQ(dialog->scaleLevel, 10);
  EXPECT_EQ(Text(res::kTopScaleLabel), "1.0%");
}

// Where nothing wrapped each counter is divided on its own before the
// subtraction; where it wrapped, the difference modulo 2^32 is divided.
TEST(ThroughputFigure, KeepsPerCounterDivisionAndReadsWrapsModulo32Bits) {
  struct Case {
    std::uint32_t counter, last, scale;
    std::int32_t figure;
  };
  const Case cases[] = {
      {12'500, 6'249, 6'250, 2},           // 2 - 0, though the difference alone is 6251
      {6'250, 6'249, 6'250, 1},
      {6'249, 0, 6'250, 0},
      {500, 500, 1, 0},
      {9'000, 0xFFFFFC18u, 6'250, 1},     // wrapped: 10000 octets
      {9'000, 0xFFFFFC18u, 1, 10'000},
      {0, 0xFFFFFFFFu, 1, 1},
      {0xFFFFFFFFu, 0, 1, INT_MAX},       // beyond the signed range: saturated
      {700, 100, 0, 600},                 // a divisor of 0 counts as 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(monitor::ThroughputFigure(c.counter, c.last, c.scale), c.figure)
        << c.counter << " after " << c.last << " / " << c.scale;
  }
}

TEST(ScaleLevelFor, StepsAtEachBound) {
  const std::pair<int, int> cases[] = {{INT_MIN, 10}, {0, 10},     {9, 10},    {10, 50},   {49, 50},
                                       {50, 100},     {99, 100},   {100, 250}, {249, 250}, {250, 500},
                                       {499, 500},    {500, 1000}, {INT_MAX, 1000}};
  for (auto [value, level] : cases) EXPECT_EQ(CDruvexDlg::ScaleLevelFor(value), level) << value;
}

TEST(PercentLabel, OneDecimalWithAPoint) {
  EXPECT_EQ(monitor::PercentLabel(0.5), "0.5%");
  EXPECT_EQ(monitor::PercentLabel(12.5), "12.5%");
  EXPECT_EQ(monitor::PercentLabel(100.0), "100.0%");
}

}  // namespace
