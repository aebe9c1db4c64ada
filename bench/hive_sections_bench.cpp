// Reading and writing a hive of many sections through the registry: the
// cost of one read (open the key, query a value) and of one write (set a
// value: read, change, write and rename the hive) by the hive's number of
// sections. Linear cost shows as a time per section that stays the same
// from 10 000 to 60 000 sections.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "platform/services.h"
#include "system/scratch_files.h"

namespace {

namespace fs = std::filesystem;

struct HiveFolder {
  explicit HiveFolder(int sections) : root(scratch::MakeTempFolder("brv-hive-bench")) {
    std::string text = "Windows Registry Editor Version 5.00\n";
    for (int i = 0; i < sections; ++i) {
      text += "\n[HKEY_CURRENT_USER\\SOFTWARE\\Vendor\\Product" + std::to_string(i) + "]\n\"Value\"=dword:0000002a\n";
    }
    text += "\n[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n\"Network\"=dword:00000002\n";
    scratch::Spit(root / "config" / "brivanta" / "registry.reg", text);
    registry = platform::MakeHiveRegistry((root / "config").string());
  }
  ~HiveFolder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  std::unique_ptr<platform::Registry> registry;
};

void BM_HiveRead(benchmark::State& state) {
  HiveFolder folder(static_cast<int>(state.range(0)));
  platform::ScopedService<platform::Registry> installed(*folder.registry);
  for (auto _ : state) {
    platform::RegKey key;
    std::uint32_t v = 0;
    key.Open("SOFTWARE\\Brivanta", platform::RegAccess::kQueryValue);
    key.Query("Network", std::as_writable_bytes(std::span(&v, 1)));
    benchmark::DoNotOptimize(v);
  }
  state.counters["per_section"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void BM_HiveWrite(benchmark::State& state) {
  HiveFolder folder(static_cast<int>(state.range(0)));
  platform::ScopedService<platform::Registry> installed(*folder.registry);
  platform::RegKey key;
  key.Create("SOFTWARE\\Brivanta");
  std::uint32_t n = 0;
  for (auto _ : state) key.SetDword("Network", n++);
  state.counters["per_section"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

BENCHMARK(BM_HiveRead)->Arg(10000)->Arg(30000)->Arg(60000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HiveWrite)->Arg(10000)->Arg(30000)->Arg(60000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
