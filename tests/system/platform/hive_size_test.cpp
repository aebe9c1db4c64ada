// A hive of many sections (other programs' keys pile up) costs time in
// proportion to its size: a start's reads and an exit's writes on 30 000
// sections stay far below the seconds a quadratic reader or writer takes.
// The bound is generous (the figure is about 0.2 s, see
// bench/hive_sections_bench.cpp); it fails only on a return to quadratic cost.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "platform/services.h"
#include "system/scratch_files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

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

  const auto start = std::chrono::steady_clock::now();
  std::uint32_t network = 0;
  for (int i = 0; i < 10; ++i) {  // a start's reads
    RegKey key;
    ASSERT_EQ(key.Open("SOFTWARE\\Brivanta", RegAccess::kQueryValue), kRegSuccess);
    ASSERT_EQ(key.Query("Network", std::as_writable_bytes(std::span(&network, 1))), kRegSuccess);
  }
  RegKey key;
  ASSERT_EQ(key.Create("SOFTWARE\\Brivanta"), kRegSuccess);
  for (std::uint32_t i = 0; i < 5; ++i) ASSERT_EQ(key.SetDword("Value" + std::to_string(i), i), kRegSuccess);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(network, 2u);
  EXPECT_LT(seconds, 10.0);
  RegKey last;
  ASSERT_EQ(last.Open("SOFTWARE\\Vendor\\Product29999", RegAccess::kQueryValue), kRegSuccess);

  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace platform
