// Cost of one read of the selected interface plus one status tick, with 3
// and with 1000 interfaces in a private network namespace. The selected
// interface is read by its index, so the figure should hardly depend on how
// many interfaces exist; a full table read is measured beside it as the
// peer that does depend on it. Needs root (network namespaces).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/DruvexDlg.h"
#include "platform/headless/headless_backend.h"
#include "platform/inet.h"
#include "platform/iphelper.h"
#include "platform/services.h"
#include "res/resource_ids.h"
#include "system/netns.h"
#include "unit/app/stand_in_services.h"

namespace {

using netns_test::PrivateNetns;

// A namespace holding `interfaces` interfaces: lo, a veth pair carrying the
// default route (the selected one and its peer), and taps for the rest.
class Machine {
 public:
  explicit Machine(int interfaces) {
    std::string reason;
    if (!netns_.Enter(reason)) {
      error = reason;
      return;
    }
    const auto batch = std::filesystem::temp_directory_path() / ("brv-bench-" + std::to_string(::getpid()));
    {
      std::ofstream out(batch);
      out << "link add brvsel type veth peer name brvselp\n"
          << "addr add 10.96.0.1/24 dev brvsel\n"
          << "link set brvsel up\nlink set brvselp up\n"
          << "route add default via 10.96.0.2\n";
      for (int i = 3; i < interfaces; ++i) out << "tuntap add dev brvb" << i << " mode tap\n";
    }
    const bool ok = PrivateNetns::Run("ip -batch " + batch.string());
    std::filesystem::remove(batch);
    if (!ok) error = "could not build the interfaces";
  }
  std::string error;

 private:
  PrivateNetns netns_;
};

// The window with the real interface table and connection state of the
// calling thread's namespace, and the entry "brvsel" selected.
class Window {
 public:
  Window() : backendSlot_(backend_) {
    ipHelper_ = platform::MakeLinuxIpHelper();
    inet_ = platform::MakeLinuxInet();
    ipHelperSlot_ = std::make_unique<platform::ScopedService<platform::IpHelper>>(*ipHelper_);
    inetSlot_ = std::make_unique<platform::ScopedService<platform::Inet>>(*inet_);
    standIns_ = std::make_unique<stand_in::StandInServices>();
    dialog = std::make_unique<CDruvexDlg>();
    dialog->Create();
    for (int i = 0; i < dialog->interfaceList.GetCount(); ++i)
      if (dialog->interfaceList.GetLBText(i).starts_with(" brvsel ")) backend_.DialogHostOf(*dialog)->SelectComboItem(res::kInterfaceList, i);
  }
  ~Window() { dialog.reset(); }

  platform::IpHelper& IpHelper() { return *ipHelper_; }
  std::unique_ptr<CDruvexDlg> dialog;

 private:
  platform::headless::HeadlessBackend backend_;
  platform::ScopedService<platform::ui::Backend> backendSlot_;
  std::unique_ptr<platform::IpHelper> ipHelper_;
  std::unique_ptr<platform::Inet> inet_;
  std::unique_ptr<platform::ScopedService<platform::IpHelper>> ipHelperSlot_;
  std::unique_ptr<platform::ScopedService<platform::Inet>> inetSlot_;
  std::unique_ptr<stand_in::StandInServices> standIns_;
};

void BM_ReadSelectedRowAndStatusTick(benchmark::State& state) {
  Machine machine(static_cast<int>(state.range(0)));
  if (!machine.error.empty()) {
    state.SkipWithError(machine.error.c_str());
    return;
  }
  Window window;
  window.dialog->UpdateStatus();
  for (auto _ : state) {
    benchmark::DoNotOptimize(window.dialog->ReadSelectedRow());
    window.dialog->UpdateStatus();
  }
  state.counters["listed"] = window.dialog->interfaceList.GetCount();
  if (window.dialog->statusText != " Connected") state.SkipWithError("the default route was not seen");
}

void BM_FullTableRead(benchmark::State& state) {
  Machine machine(static_cast<int>(state.range(0)));
  if (!machine.error.empty()) {
    state.SkipWithError(machine.error.c_str());
    return;
  }
  auto ipHelper = platform::MakeLinuxIpHelper();
  std::vector<platform::IfRow> table;
  for (auto _ : state) {
    ipHelper->GetIfTable(table);
    benchmark::DoNotOptimize(table.data());
  }
  state.counters["rows"] = static_cast<double>(table.size());
}

BENCHMARK(BM_ReadSelectedRowAndStatusTick)->Arg(3)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullTableRead)->Arg(3)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Prints each benchmark's 1000-interface figure over its 3-interface one.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      const std::string name = run.benchmark_name();
      const auto slash = name.rfind('/');
      perIteration_[name.substr(0, slash)][name.substr(slash + 1)] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, byArg] : perIteration_) {
      const auto few = byArg.find("3");
      const auto many = byArg.find("1000");
      if (few == byArg.end() || many == byArg.end() || few->second <= 0) continue;
      std::printf("%s: %.2f us with 3 interfaces, %.2f us with 1000, ratio %.2f\n", name.c_str(), few->second,
                  many->second, many->second / few->second);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> perIteration_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
