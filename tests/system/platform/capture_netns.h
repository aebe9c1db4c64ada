// Two private network namespaces joined by a veth pair, for capture tests.
//
// "near" (10.213.0.1 on brvcap0) is where the capture runs; "far"
// (10.213.0.2 on brvcap1) is the other end. The calling thread is moved into
// near for the life of the object and back afterwards. The namespaces are
// held only by file descriptors of this process, so they and their veth pair
// vanish when it lets go of them, even if a test fails or the process dies.
// Traffic goes only between the two namespaces and their loopbacks.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace captest {

inline constexpr const char* kNearAddress = "10.213.0.1";
inline constexpr const char* kFarAddress = "10.213.0.2";
inline constexpr const char* kNearInterface = "brvcap0";
inline constexpr const char* kFarInterface = "brvcap1";

inline int OpenNamespaceOfThisThread() { return ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC); }

class NetnsPair {
 public:
  NetnsPair() = default;
  NetnsPair(const NetnsPair&) = delete;
  NetnsPair& operator=(const NetnsPair&) = delete;
  ~NetnsPair() {
    if (original_ >= 0) ::setns(original_, CLONE_NEWNET);
    for (int fd : {near_, far_, original_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  // Builds both namespaces; false with the reason when this machine or user
  // cannot (the test then skips).
  bool Create(std::string& reason) {
    if (::geteuid() != 0) {
      reason = "needs root for network namespaces";
      return false;
    }
    original_ = OpenNamespaceOfThisThread();
    if (::unshare(CLONE_NEWNET) != 0) {
      reason = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
      return false;
    }
    far_ = OpenNamespaceOfThisThread();
    if (::unshare(CLONE_NEWNET) != 0) {
      reason = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
      return false;
    }
    near_ = OpenNamespaceOfThisThread();
    const std::string farPath = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(far_);
    const bool nearOk = Run("ip link set lo up") &&
                        Run(std::string("ip link add ") + kNearInterface + " type veth peer name " + kFarInterface +
                            " netns " + farPath) &&
                        Run(std::string("ip addr add ") + kNearAddress + "/24 dev " + kNearInterface) &&
                        Run(std::string("ip link set ") + kNearInterface + " up");
    EnterFar();
    const bool farOk = Run("ip link set lo up") &&
                       Run(std::string("ip addr add ") + kFarAddress + "/24 dev " + kFarInterface) &&
                       Run(std::string("ip link set ") + kFarInterface + " up");
    EnterNear();
    if (!nearOk || !farOk) {
      reason = "could not set up the veth pair";
      return false;
    }
    return true;
  }

  void EnterNear() const { ::setns(near_, CLONE_NEWNET); }
  void EnterFar() const { ::setns(far_, CLONE_NEWNET); }

  // Runs a command in the calling thread's namespace; true when it succeeded.
  static bool Run(const std::string& command) {
    const std::string quiet = command + " >/dev/null 2>&1";
    return std::system(quiet.c_str()) == 0;
  }

 private:
  int original_ = -1;
  int near_ = -1;
  int far_ = -1;
};

// A UDP socket of the calling thread's namespace bound to address:port.
class UdpEndpoint {
 public:
  UdpEndpoint(const char* address, int port, int family = AF_INET) : family_(family) {
    fd_ = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (family == AF_INET) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_port = htons(static_cast<std::uint16_t>(port));
      ::inet_pton(AF_INET, address, &local.sin_addr);
      ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    } else {
      sockaddr_in6 local{};
      local.sin6_family = AF_INET6;
      local.sin6_port = htons(static_cast<std::uint16_t>(port));
      ::inet_pton(AF_INET6, address, &local.sin6_addr);
      ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
  }
  UdpEndpoint(const UdpEndpoint&) = delete;
  UdpEndpoint& operator=(const UdpEndpoint&) = delete;
  ~UdpEndpoint() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Sends `count` datagrams of `size` bytes; the number sent.
  int SendTo(const char* address, int port, int count, std::size_t size = 32) const {
    std::vector<char> payload(size, 'b');
    int sent = 0;
    for (int i = 0; i < count; ++i) {
      ssize_t n;
      if (family_ == AF_INET) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, address, &to.sin_addr);
        n = ::sendto(fd_, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      } else {
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET6, address, &to.sin6_addr);
        n = ::sendto(fd_, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      }
      if (n >= 0) ++sent;
    }
    return sent;
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int family_;
};

inline std::size_t CountEntries(const char* directory) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
  return count;
}
inline std::size_t OpenDescriptorCount() { return CountEntries("/proc/self/fd"); }
inline std::size_t ThreadCount() { return CountEntries("/proc/self/task"); }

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
