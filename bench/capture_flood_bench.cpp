// The capture under a flood, side by side with tcpdump, and the cost of
// starting and ending one capture.
//
// In two private network namespaces joined by a veth pair, one thread floods
// the near end with small UDP datagrams (sendmmsg, as fast as it can, for a
// bounded time, only to the near namespace's own address). On the near
// interface the capture helper receives and drops while
// `tcpdump -i brvcap0 -w /dev/null` captures the same flood. Reported for
// each: packets received, packets the kernel dropped, CPU per packet (the
// helper's process, read from its schedstat); and the ratio of the two CPU
// figures. The cycle benchmark times 1000 switch-ons (helper started to
// capture open) and switch-offs (pipe closed to helper reaped). Needs root;
// a figure never fails.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "acceleration/AccelerationPeriods.h"
#include "acceleration/AccelerationWorker.h"
#include "platform/rawsocket.h"
#include "system/netns.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr int kPort = 9125;
constexpr auto kFloodTime = 3s;  // each run; well under the 5 s bound
constexpr std::size_t kPayload = 18;  // 60-byte frames: the smallest Ethernet carries
constexpr unsigned kBatch = 64;

enum class Peers { kBoth, kWorkerOnly, kTcpdumpOnly };

double ThreadCpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The children of this process's threads: the capture helper.
std::vector<int> Children() {
  std::vector<int> pids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream list(task.path() / "children");
    for (int pid; list >> pid;) pids.push_back(pid);
  }
  return pids;
}

// Time a process has run on a CPU, in seconds.
double ProcessCpuSeconds(int pid) {
  double total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    unsigned long long ns = 0;
    if (schedstat >> ns) total += static_cast<double>(ns) * 1e-9;
  }
  return total;
}

// Sends datagrams from the far namespace to the near address until the time is up.
long Flood(const netns_test::VethPair& netns) {
  long sent = 0;
  std::thread sender([&] {
    netns.EnterFar();
    netns_test::UdpEndpoint from(netns_test::kFarAddress, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    ::inet_pton(AF_INET, netns_test::kNearAddress, &to.sin_addr);
    char payload[kPayload] = {};
    iovec iov{payload, sizeof payload};
    mmsghdr messages[kBatch] = {};
    for (auto& m : messages) {
      m.msg_hdr.msg_name = &to;
      m.msg_hdr.msg_namelen = sizeof to;
      m.msg_hdr.msg_iov = &iov;
      m.msg_hdr.msg_iovlen = 1;
    }
    const auto end = std::chrono::steady_clock::now() + kFloodTime;
    while (std::chrono::steady_clock::now() < end) {
      const int n = ::sendmmsg(from.fd(), messages, kBatch, 0);
      if (n > 0) sent += n;
    }
  });
  sender.join();
  return sent;
}

// tcpdump on the near interface, started in the calling thread's namespace.
class Tcpdump {
 public:
  bool Start() {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    ::posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const char* argv[] = {"tcpdump", "-i", netns_test::kNearInterface, "-w", "/dev/null", nullptr};
    const int rc = ::posix_spawnp(&pid_, "tcpdump", &actions, nullptr, const_cast<char**>(argv), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
      ::close(pipeFds[0]);
      return false;
    }
    output_ = ::fdopen(pipeFds[0], "r");
    // It is capturing once it says it listens.
    char line[512];
    while (std::fgets(line, sizeof line, output_) != nullptr) {
      if (std::string(line).find("listening on") != std::string::npos) return true;
    }
    return false;
  }

  // Stops it and reads its summary and the CPU it used.
  void Stop() {
    ::kill(pid_, SIGINT);
    char line[512];
    while (std::fgets(line, sizeof line, output_) != nullptr) {
      const std::string text(line);
      const unsigned long long n = std::strtoull(line, nullptr, 10);
      if (text.find(" packets captured") != std::string::npos) captured = n;
      if (text.find(" packets dropped by kernel") != std::string::npos) dropped = n;
    }
    std::fclose(output_);
    int status = 0;
    rusage usage{};
    ::wait4(pid_, &status, 0, &usage);
    cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  }

  unsigned long long captured = 0;
  unsigned long long dropped = 0;
  double cpuSeconds = 0;

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
};

void BM_CaptureFlood(benchmark::State& state) {
  const auto peers = static_cast<Peers>(state.range(0));
  const bool withWorker = peers != Peers::kTcpdumpOnly;
  const bool withTcpdump = peers != Peers::kWorkerOnly;
  for (auto _ : state) {
    netns_test::VethPair netns;
    std::string reason;
    if (!netns.Create(reason)) {
      state.SkipWithError(reason.c_str());
      return;
    }
    netns_test::UdpEndpoint sink(netns_test::kNearAddress, kPort);  // takes the flood without replies

    std::unique_ptr<platform::RawSocket> socket;
    std::atomic<bool> ending{false};
    double workerCpu = 0;
    double helperStartCpu = 0;
    int helper = -1;
    std::thread worker;
    auto factory = platform::MakeLinuxRawSocketFactory(BRV_CAPTURE_HELPER);
    if (withWorker) {
      std::error_code error;
      socket = factory->Create(error);
      if (!socket || socket->Bind(netns_test::kNearAddress) || socket->ReceiveAll() || Children().size() != 1) {
        state.SkipWithError("capture could not be opened");
        return;
      }
      helper = Children().front();
      helperStartCpu = ProcessCpuSeconds(helper);
      accelerationOn = 1;
      worker = std::thread([&] {
        const double start = ThreadCpuSeconds();
        AccelerationWorker(socket.get(), ending);
        workerCpu = ThreadCpuSeconds() - start;
      });
    }
    Tcpdump tcpdump;
    if (withTcpdump && !tcpdump.Start()) {
      state.SkipWithError("tcpdump could not be started");
      ending = true;
      if (worker.joinable()) {
        socket->Wake();
        worker.join();
      }
      return;
    }

    const long sent = Flood(netns);
    std::this_thread::sleep_for(100ms);  // the last ring blocks time out and are handed over

    if (withTcpdump) tcpdump.Stop();
    platform::CaptureStatistics stats;
    double helperCpu = 0;
    if (withWorker) {
      stats = socket->Statistics();
      helperCpu = ProcessCpuSeconds(helper) - helperStartCpu;
      ending = true;
      socket->Wake();
      worker.join();
      accelerationOn = 0;
    }

    const double seconds = std::chrono::duration<double>(kFloodTime).count();
    state.counters["sent_pps"] = static_cast<double>(sent) / seconds;
    std::printf("\n  flood: %ld datagrams in %.0f s (%.0f kpps)\n", sent, seconds, sent / seconds / 1e3);
    std::printf("  %-10s %12s %12s %14s\n", "", "received", "drops", "CPU ns/packet");
    // The window's own waiting thread is counted with the helper.
    const double workerNs = stats.received ? (helperCpu + workerCpu) * 1e9 / static_cast<double>(stats.received) : 0;
    const double tcpdumpNs = tcpdump.captured ? tcpdump.cpuSeconds * 1e9 / static_cast<double>(tcpdump.captured) : 0;
    if (withWorker) {
      std::printf("  %-10s %12llu %12llu %14.1f\n", "helper", static_cast<unsigned long long>(stats.received),
                  static_cast<unsigned long long>(stats.kernelDrops), workerNs);
      state.counters["worker_received"] = static_cast<double>(stats.received);
      state.counters["worker_drops"] = static_cast<double>(stats.kernelDrops);
      state.counters["worker_ns_per_pkt"] = workerNs;
    }
    if (withTcpdump) {
      std::printf("  %-10s %12llu %12llu %14.1f\n", "tcpdump", tcpdump.captured, tcpdump.dropped, tcpdumpNs);
      state.counters["tcpdump_received"] = static_cast<double>(tcpdump.captured);
      state.counters["tcpdump_drops"] = static_cast<double>(tcpdump.dropped);
      state.counters["tcpdump_ns_per_pkt"] = tcpdumpNs;
    }
    if (withWorker && withTcpdump && tcpdumpNs > 0) {
      std::printf("  CPU per packet, helper / tcpdump: %.2f\n", workerNs / tcpdumpNs);
      state.counters["cpu_ratio"] = workerNs / tcpdumpNs;
    }
  }
}

BENCHMARK(BM_CaptureFlood)
    ->ArgName("peers")
    ->Arg(static_cast<int>(Peers::kBoth))
    ->Arg(static_cast<int>(Peers::kWorkerOnly))
    ->Arg(static_cast<int>(Peers::kTcpdumpOnly))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

double Percentile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

// One switch-on: the helper started until its capture is open; one
// switch-off: its pipe closed until it has been reaped.
void BM_CaptureCycle(benchmark::State& state) {
  netns_test::VethPair netns;
  std::string reason;
  if (!netns.Create(reason)) {
    state.SkipWithError(reason.c_str());
    return;
  }
  auto factory = platform::MakeLinuxRawSocketFactory(BRV_CAPTURE_HELPER);
  std::vector<double> on, off;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      std::error_code error;
      auto socket = factory->Create(error);
      if (!socket || socket->Bind(netns_test::kNearAddress)) {
        state.SkipWithError("capture could not be created");
        return;
      }
      const auto start = std::chrono::steady_clock::now();
      if (socket->ReceiveAll()) {
        state.SkipWithError("capture could not be opened");
        return;
      }
      const auto opened = std::chrono::steady_clock::now();
      socket.reset();
      const auto ended = std::chrono::steady_clock::now();
      on.push_back(std::chrono::duration<double, std::milli>(opened - start).count());
      off.push_back(std::chrono::duration<double, std::milli>(ended - opened).count());
    }
  }
  std::printf("\n  1000 cycles, ms     median     max\n");
  std::printf("  switch-on      %10.2f %8.2f\n", Percentile(on, 0.5), Percentile(on, 1.0));
  std::printf("  switch-off     %10.2f %8.2f\n", Percentile(off, 0.5), Percentile(off, 1.0));
  state.counters["on_median_ms"] = Percentile(on, 0.5);
  state.counters["on_max_ms"] = Percentile(on, 1.0);
  state.counters["off_median_ms"] = Percentile(off, 0.5);
  state.counters["off_max_ms"] = Percentile(off, 1.0);
}

BENCHMARK(BM_CaptureCycle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
