// A hive of many sections (other programs' keys pile up) costs time in
// proportion to its size: a start's reads and an exit's writes on 30 000
// sections stay far below the seconds a quadratic reader or writer takes.
// The bound is on processor time, which a loaded machine does not stretch,
// and generous (about 1 s is spent, see bench/hive_sections_bench.cpp); it
// fails on a return to quadratic cost, which spends well over 15 s.
#include <gtest/gtest.h>

#include <time.h>

#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "platform/services.h"
#include "system/scratch_files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

double ProcessorSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST(HiveSize, ThirtyThousandSectionsAreReadAndWrittenInLinearTime) {
  const fs::path root = scratch::MakeTempFolder("brv-hive-size");
  ASSERT_FALSE(root.empty());
  std::string text = "Windows Registry Editor Version 5.00\n";
  for (int i = 0; i < 30000; ++i) {
    text += "\n[HKEY_CURRENT_USER\\SOFTWARE\\Vendor\\Product" + std::to_string(i) + "]\n\"Value\"=dword:0000002a\n";
  }
  text += "\n[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n\"Network\"=dword:00000002\n";
  scratch::Spit(root / "config" / "brivanta" / "registry.reg", text);
  std::unique_ptr<Registry> registry = MakeHiveRegistry((root / "config").string());
  ScopedService<Registry> installed(*registry);

  const double start = ProcessorSeconds();
  std::uint32_t network = 0;
  for (int i = 0; i < 10; ++i) {  // a start's reads
    RegKey key;
    ASSERT_EQ(key.Open("SOFTWARE\\Brivanta", RegAccess::kQueryValue), kRegSuccess);
    ASSERT_EQ(key.Query("Network", std::as_writable_bytes(std::span(&network, 1))), kRegSuccess);
  }
  RegKey key;
  ASSERT_EQ(key.Create("SOFTWARE\\Brivanta"), kRegSuccess);
  for (std::uint32_t i = 0; i < 5; ++i) ASSERT_EQ(key.SetDword("Value" + std::to_string(i), i), kRegSuccess);
  const double seconds = ProcessorSeconds() - start;
  EXPECT_EQ(network, 2u);
  RecordProperty("processor_seconds", std::to_string(seconds));
  EXPECT_LT(seconds, 10.0);
  RegKey last;
  ASSERT_EQ(last.Open("SOFTWARE\\Vendor\\Product29999", RegAccess::kQueryValue), kRegSuccess);

  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace platform
