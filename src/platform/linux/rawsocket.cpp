// Receive-all capture on Linux, through the capture helper.
//
// The packet socket needs CAP_NET_RAW, and a process that loads a windowing
// toolkit must not hold it: the toolkit loads plugins and reads settings a
// user can choose, and would lend the privilege to their code. So each
// capture runs in a helper program of its own (brivanta-capture, beside the
// executable), the only file given the capability. The helper receives and
// drops every packet itself; this side starts it, learns whether the capture
// opened, asks it for counts, and ends and reaps it. Nothing of a packet
// ever reaches this process.
#include "platform/rawsocket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>

#include "platform/linux/capture_helper_process.h"
#include "platform/linux/capture_protocol.h"
#include "platform/linux/files.h"
#include "platform/module.h"

namespace platform {
namespace {

using linux_backend::CaptureHelperProcess;

// The helper opens, binds and sets up its socket before it answers.
constexpr int kOpenAnswerMs = 10000;
constexpr int kCountsAnswerMs = 2000;
// After its pipe closes the helper closes its socket, which waits for the
// kernel (some 10-25 ms); beyond this it is killed.
constexpr int kStopMs = 3000;

std::error_code Error(int code) { return {code, std::system_category()}; }

bool OwnedHere(in_addr address) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool found = false;
  for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in in{};
    std::memcpy(&in, entry->ifa_addr, sizeof in);
    found = in.sin_addr.s_addr == address.s_addr;
  }
  ::freeifaddrs(list);
  return found;
}

// "opened", "refused N", "bad-address", "failed N": the helper's first line.
std::error_code OpenAnswer(const std::string& line) {
  if (line == "opened") return {};
  if (line == "bad-address") return Error(EADDRNOTAVAIL);
  int code = 0;
  char word[16] = {};
  if (std::sscanf(line.c_str(), "%15s %d", word, &code) == 2 && code > 0 &&
      (std::strcmp(word, "refused") == 0 || std::strcmp(word, "failed") == 0)) {
    return Error(code);
  }
  return Error(EPROTO);
}

bool ParseCounts(const std::string& line, CaptureStatistics& counts) {
  CaptureStatistics read;
  int used = 0;
  if (std::sscanf(line.c_str(), "counts %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 "%n", &read.received, &read.bytes,
                  &read.kernelPackets, &read.kernelDrops, &used) != 4 ||
      static_cast<std::size_t>(used) != line.size()) {
    return false;
  }
  counts = read;
  return true;
}

class HelperRawSocket final : public RawSocket {
 public:
  HelperRawSocket(std::string helper, files::UniqueFd wake) : helper_(std::move(helper)), wake_(std::move(wake)) {}
  // The helper is ended before the wake-up descriptor closes with the object.
  ~HelperRawSocket() override {
    std::lock_guard lock(mutex_);
    EndHelper();
  }

  std::error_code Bind(std::string_view ipv4Text) override {
    const std::string text(ipv4Text);
    in_addr address{};
    if (::inet_aton(text.c_str(), &address) == 0 || !OwnedHere(address)) return Error(EADDRNOTAVAIL);
    // The helper takes the plain dotted form only.
    std::array<char, INET_ADDRSTRLEN> dotted{};
    ::inet_ntop(AF_INET, &address, dotted.data(), dotted.size());
    address_ = dotted.data();
    return {};
  }

  std::error_code ReceiveAll() override {
    if (address_.empty()) return Error(EINVAL);
    std::lock_guard lock(mutex_);
    if (helper_process_) return {};
    std::error_code error;
    helper_process_ = CaptureHelperProcess::Start(helper_, address_, error);
    if (!helper_process_) return error;
    std::string line;
    switch (helper_process_->ReadLine(line, wake_.get(), kOpenAnswerMs)) {
      case CaptureHelperProcess::Read::kLine: return OpenAnswer(line);
      case CaptureHelperProcess::Read::kWoken: return Error(ECANCELED);
      case CaptureHelperProcess::Read::kTimedOut: return Error(ETIMEDOUT);
      case CaptureHelperProcess::Read::kEnded: break;
    }
    return Error(ECHILD);  // it ended without a word: killed, or refused to run
  }

  // Nothing reaches this side: a wait ends when woken, or with an error
  // when the helper has gone (stopped, killed, its interface gone).
  ReceiveResult Receive(std::span<std::byte>, std::size_t& length) override {
    length = 0;
    // Without a helper (never started, or it could not be) nothing is captured.
    if (ExitDescriptor() < 0) return ReceiveResult::kError;
    std::array<pollfd, 2> fds = {{{wake_.get(), POLLIN, 0}, {ExitDescriptor(), POLLIN, 0}}};
    for (;;) {
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return ReceiveResult::kError;
      }
      if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto ignored = ::read(wake_.get(), &count, sizeof count);
        return ReceiveResult::kWoken;
      }
      return ReceiveResult::kError;
    }
  }

  void Wake() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(wake_.get(), &one, sizeof one);
  }

  CaptureStatistics Statistics() override {
    std::lock_guard lock(mutex_);
    if (helper_process_ && helper_process_->AskCounts()) ReadCounts(kCountsAnswerMs);
    return counts_;
  }

 private:
  // Only Receive() reads this without the lock; it is set before the worker
  // waits and stays until the socket goes.
  int ExitDescriptor() const { return helper_process_ ? helper_process_->ExitDescriptor() : -1; }

  // Takes lines until a counts line; other lines are answers already given.
  void ReadCounts(int timeoutMs) {
    std::string line;
    while (helper_process_->ReadLine(line, -1, timeoutMs) == CaptureHelperProcess::Read::kLine) {
      if (ParseCounts(line, counts_)) return;
    }
  }

  // The helper's last line is its final count; then it exits and is reaped.
  void EndHelper() {
    if (!helper_process_) return;
    helper_process_->Stop();
    ReadCounts(kStopMs);
    helper_process_->Reap(kStopMs);
    helper_process_.reset();
  }

  const std::string helper_;
  const files::UniqueFd wake_;
  std::string address_;
  std::mutex mutex_;
  std::unique_ptr<CaptureHelperProcess> helper_process_;
  CaptureStatistics counts_;
};

class HelperFactory final : public RawSocketFactory {
 public:
  explicit HelperFactory(std::string helper) : helper_(std::move(helper)) {}

  std::unique_ptr<RawSocket> Create(std::error_code& error) override {
    files::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid()) {
      error = Error(errno);
      return nullptr;
    }
    error.clear();
    return std::make_unique<HelperRawSocket>(helper_, std::move(wake));
  }

 private:
  std::string helper_;
};

std::string HelperBesideProgram() {
  const std::filesystem::path program = ModuleFileName();
  return (program.parent_path() / capture_protocol::kHelperName).string();
}

}  // namespace

std::unique_ptr<RawSocketFactory> MakeLinuxRawSocketFactory() { return MakeLinuxRawSocketFactory(HelperBesideProgram()); }

std::unique_ptr<RawSocketFactory> MakeLinuxRawSocketFactory(std::string helperPath) {
  return std::make_unique<HelperFactory>(std::move(helperPath));
}

}  // namespace platform
