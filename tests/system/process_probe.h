// What a capture test checks about this process: its open descriptors and
// threads, and whether one of its tests still passes without CAP_NET_RAW.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include <string>

namespace captest {

inline std::size_t CountEntries(const char* directory) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
  return count;
}
inline std::size_t OpenDescriptorCount() { return CountEntries("/proc/self/fd"); }
inline std::size_t ThreadCount() { return CountEntries("/proc/self/task"); }

// The children of every thread of this process, zombies included.
inline std::vector<int> Children() {
  std::vector<int> pids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream list(task.path() / "children");
    for (int pid; list >> pid;) pids.push_back(pid);
  }
  return pids;
}
inline std::size_t ChildCount() { return Children().size(); }

// Runs one test of this binary again with CAP_NET_RAW dropped from every
// capability set and BRV_WITHOUT_NET_RAW=1 in its environment. True when
// exactly that one test ran and passed there.
inline bool PassesWithoutNetRaw(const std::string& testName) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string command = "BRV_WITHOUT_NET_RAW=1 setpriv --inh-caps=-net_raw --ambient-caps=-net_raw "
                              "--bounding-set=-net_raw -- '" + self + "' --gtest_filter='" + testName + "' 2>&1";
  FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) return false;
  std::string output;
  char chunk[512];
  while (std::fgets(chunk, sizeof chunk, child) != nullptr) output += chunk;
  const int status = ::pclose(child);
  std::fputs(output.c_str(), stderr);
  return status == 0 && output.find("[  PASSED  ] 1 test.") != std::string::npos;
}

inline bool InChildWithoutNetRaw() { return std::getenv("BRV_WITHOUT_NET_RAW") != nullptr; }

}  // namespace captest
