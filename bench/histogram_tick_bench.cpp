// One tick of the throughput graph with a full history, on the pixel size
// the graph has in the main window with the default font, against a floor
// measured in the same run: 111 memmoves of a surface of that size, the bare
// cost of the 111 scroll steps a full tick makes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "controls/HistogramCtrl.h"
#include "platform/dialog_template.h"
#include "platform/headless/headless_backend.h"
#include "platform/services.h"

namespace {

// The placeholder's rectangle in dialog units, and the client edge of the
// graph's window on each side.
constexpr platform::ui::DluBox kPlaceholder{41, 131, 219, 44};
constexpr int kClientEdge = 2;

platform::Rect PlaceholderPixels() { return platform::ui::DluToPixels(kPlaceholder, platform::ui::BaseUnits{}); }

// Traffic that moves both lines over the whole height, so each step draws
// sloped segments as well as flat ones.
unsigned Wave(unsigned i, unsigned phase) { return 1 + (i * 7 + phase) % 12; }

void BM_HistogramTick(benchmark::State& state) {
  platform::headless::HeadlessBackend backend;
  platform::ScopedService<platform::ui::Backend> slot(backend);
  platform::ui::Window parent;
  CHistogramCtrl graph;
  if (!graph.Create(PlaceholderPixels(), parent, 1000)) {
    state.SkipWithError("the graph could not be created");
    return;
  }
  graph.SetRange(1, 10);
  graph.SetSpeed(0);  // ticks come from the loop below only
  unsigned i = 0;
  for (; i < CHistogramCtrl::kMaxHistory; ++i) {
    graph.AddValues(Wave(i, 0), Wave(i, 5));
    platform::headless::HeadlessBackend::FireTimer(graph, 0);
  }
  for (auto _ : state) {
    graph.AddValues(Wave(i, 0), Wave(i, 5));
    ++i;
    platform::headless::HeadlessBackend::FireTimer(graph, 0);
    benchmark::DoNotOptimize(graph.Picture()->Pixels());
  }
  const platform::Rect client = graph.ClientArea();
  state.counters["width"] = client.Width();
  state.counters["height"] = client.Height();
  state.counters["history"] = graph.HistoryCount();
}
BENCHMARK(BM_HistogramTick);

void BM_Floor111Memmoves(benchmark::State& state) {
  const platform::Rect placeholder = PlaceholderPixels();
  const int width = placeholder.Width() - 2 * kClientEdge, height = placeholder.Height() - 2 * kClientEdge;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0x00008242u);
  const std::size_t bytes = (pixels.size() - 3) * sizeof(std::uint32_t);
  for (auto _ : state) {
    for (int step = 0; step < CHistogramCtrl::kMaxHistory + 1; ++step) {
      std::memmove(pixels.data(), pixels.data() + 3, bytes);
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["width"] = width;
  state.counters["height"] = height;
}
BENCHMARK(BM_Floor111Memmoves);

// Keeps each benchmark's CPU time per iteration (the mean over repetitions, or
// their mean aggregate when only aggregates are shown) so the ratio can be
// printed after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // CPU time: on a shared machine the wall clock also counts the
      // time other processes held the core.
      const double ns = run.GetAdjustedCPUTime() * ToNanoseconds(run.time_unit);
      Figure& figure = figures_[run.run_name.function_name];
      if (run.run_type == Run::RT_Iteration) {
        figure.sum += ns;
        ++figure.count;
      } else if (run.aggregate_name == "mean") {
        figure.mean = ns;
      }
    }
  }
  // Nanoseconds per iteration; 0 when the benchmark did not run.
  double Nanoseconds(const std::string& name) const {
    const auto it = figures_.find(name);
    if (it == figures_.end()) return 0;
    if (it->second.mean > 0) return it->second.mean;
    return it->second.count > 0 ? it->second.sum / it->second.count : 0;
  }

 private:
  struct Figure {
    double sum = 0;
    int count = 0;
    double mean = 0;
  };
  static double ToNanoseconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1.0;
    }
  }
  std::map<std::string, Figure> figures_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double tick = reporter.Nanoseconds("BM_HistogramTick");
  const double floor = reporter.Nanoseconds("BM_Floor111Memmoves");
  if (tick > 0 && floor > 0) {
    std::printf("\nCPU time per tick with full history:  %.1f us\n", tick / 1e3);
    std::printf("CPU time of the floor (111 memmoves): %.1f us\n", floor / 1e3);
    std::printf("ratio tick / floor:                   %.2f\n", tick / floor);
  }
  return 0;
}
