// A process killed while it saves its settings never leaves a torn file:
// every key holds either its old value or its new one, and every other line
// is as it was. A child process loads and saves; the test kills it with
// SIGKILL at a random moment of the save, a thousand times.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile_text.h"
#include "settings/Settings.h"
#include "unit/settings/ini_test_support.h"

namespace {

namespace fs = std::filesystem;
using ini_test::ReadFile;
using ini_test::TempDir;
using ini_test::WriteFile;
using Clock = std::chrono::steady_clock;

struct Key {
  const char* section;
  const char* key;
};
constexpr Key kKeys[] = {
    {"main", "alwaysontop"},  {"main", "nsresolve"},   {"main", "portresolve"},
    {"main", "idleseconds"},  {"filters", "filtertcp"}, {"filters", "filterudp"},
    {"filters", "filtericmp"}, {"mainwindow", "status"}, {"mainwindow", "top"},
    {"mainwindow", "bottom"}, {"mainwindow", "left"},  {"mainwindow", "right"},
    {"list", "srcaddr"},      {"list", "destaddr"},    {"list", "srcport"},
    {"list", "destport"},     {"list", "proto"},       {"list", "traffic"},
    {"list", "bs"},           {"list", "abs"},         {"log", "uselogfile"},
    {"log", "autodelete"},    {"log", "mbdelete"},     {"log", "logtype"},
    {"log", "logfile"}};

// The values generation g stores, one text per key of kKeys; each
// generation's are distinct from the one before.
std::vector<std::string> Generation(int g) {
  std::vector<std::string> v;
  for (int i = 0; i < 22; ++i) v.push_back(std::to_string(g * 100 + i));
  v.push_back(std::to_string(g % 999 + 1));  // mbdelete stays in range
  v.push_back(std::to_string(g % 7));        // logtype stays in range
  v.push_back("/var/log/brivanta-" + std::to_string(g) + std::string(150, 'x'));
  return v;
}

void Store(CSettings& s, const std::vector<std::string>& v) {
  int32_t* ints[] = {&s.alwaysOnTop, &s.nsResolve,    &s.portResolve,  nullptr,
                     &s.filterTcp,   &s.filterUdp,    &s.filterIcmp,   &s.windowStatus,
                     &s.windowTop,   &s.windowBottom, &s.windowLeft,   &s.windowRight,
                     &s.listSrcAddr, &s.listDestAddr, &s.listSrcPort,  &s.listDestPort,
                     &s.listProto,   &s.listTraffic,  &s.listBs,       &s.listAbs,
                     &s.useLogFile,  &s.autoDelete,   &s.mbDelete,     &s.logType};
  for (std::size_t i = 0; i < 24; ++i) {
    if (ints[i] != nullptr) *ints[i] = std::stoi(v[i]);
  }
  s.idleMilliseconds = static_cast<std::uint32_t>(std::stoul(v[3])) * 1000;
  s.logFile = v[24];
}

// The file with every one of our values taken out: what must never change.
std::string Skeleton(const std::string& text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t lf = text.find('\n', pos);
    std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
    std::string line = text.substr(pos, end - pos);
    for (const Key& k : kKeys) {
      if (line.starts_with(std::string(k.key) + "=")) line = std::string(k.key) + "=\n";
    }
    out += line;
    pos = end;
  }
  return out;
}

// Runs one save in a child; kills it after `delay` unless delay is negative.
// Returns how long the child lived.
Clock::duration RunChild(const std::string& exe, const std::vector<std::string>& values,
                         std::chrono::microseconds delay) {
  Clock::time_point start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    {
      CSettings s{exe};
      Store(s, values);
    }  // the save
    ::_exit(0);
  }
  EXPECT_GT(pid, 0);
  if (delay.count() >= 0) {
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return Clock::now() - start;
}

int CountTemporaryFiles(const fs::path& folder) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    n += e.path().filename().string().find(".tmp-") != std::string::npos;
  }
  return n;
}

// A killed process, unlike a power cut, loses nothing the kernel already
// has, so the flushes to disk play no part here; a memory file system, where
// they cost nothing, lets the thousand runs take seconds rather than minutes
// on a busy disk.
fs::path ScratchBase() {
  std::error_code ec;
  return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

TEST(SettingsCrashSafety, KillDuringSaveNeverTearsTheFile) {
  TempDir dir(ScratchBase());
  const std::string exe = dir / "brivanta";
  const std::string ini = dir / "brivanta.ini";
  WriteFile(ini, "; kept by hand\n[extra]\nnote=do not lose me\n");

  // A first, complete save writes every key; its duration bounds the
  // moments at which the later children are killed.
  std::vector<std::string> current;
  std::vector<Clock::duration> lives;
  for (int g = 2000; g < 2005; ++g) {
    current = Generation(g);
    lives.push_back(RunChild(exe, current, std::chrono::microseconds(-1)));
  }
  std::sort(lives.begin(), lives.end());
  auto life = std::chrono::duration_cast<std::chrono::microseconds>(lives[lives.size() / 2]);
  const std::string skeleton = Skeleton(ReadFile(ini));
  ASSERT_NE(skeleton.find("note=do not lose me\n"), std::string::npos);

  std::mt19937 rng(12122026);
  std::uniform_int_distribution<long> moment(0, life.count() * 11 / 10);
  std::map<std::string, int> outcomes;
  int mostTemporaries = 0;
  for (int g = 1; g <= 1000; ++g) {
    const std::vector<std::string> next = Generation(g);
    RunChild(exe, next, std::chrono::microseconds(moment(rng)));

    const std::string text = ReadFile(ini);
    ASSERT_EQ(Skeleton(text), skeleton) << "generation " << g << ":\n" << text;
    int fresh = 0;
    for (std::size_t k = 0; k < std::size(kKeys); ++k) {
      std::optional<std::string> v =
          platform::profile_text::FindValue(text, kKeys[k].section, kKeys[k].key);
      ASSERT_TRUE(v.has_value()) << kKeys[k].key << " lost in generation " << g;
      ASSERT_TRUE(*v == current[k] || *v == next[k])
          << kKeys[k].key << " = " << *v << " in generation " << g;
      if (*v == next[k]) {
        ++fresh;
        current[k] = next[k];
      }
    }
    ++outcomes[fresh == 0 ? "killed before the first write"
                          : fresh == static_cast<int>(std::size(kKeys)) ? "save completed"
                                                                         : "killed mid-save"];
    mostTemporaries = std::max(mostTemporaries, CountTemporaryFiles(dir.path()));
  }
  // Had every child finished its save before its kill, nothing above would
  // have been tried.
  EXPECT_LT(outcomes["save completed"], 1000) << "no kill landed before its save was done";
  // A process killed between naming its temporary file and the rename
  // leaves it behind; the next process that saves removes it.
  RunChild(exe, Generation(3000), std::chrono::microseconds(-1));
  EXPECT_EQ(CountTemporaryFiles(dir.path()), 0);
  std::printf("one save lives %lld us; outcomes of 1000 kills:\n",
              static_cast<long long>(life.count()));
  for (const auto& [what, n] : outcomes) std::printf("  %4d %s\n", n, what.c_str());
  std::printf("  at most %d temporary files present at once before the next save swept them\n",
              mostTemporaries);
}

}  // namespace
