// Private network namespaces for system tests, held only by file descriptors
// of this process: they and every interface made in them vanish when it lets
// go of them, even when a test fails or the process dies. Traffic goes only
// between the namespaces and their loopbacks.
//
// PrivateNetns moves the calling thread into a namespace of its own (and back
// afterwards), with a second one, the peer, for the far ends of links.
// Commands run by Run() are children of the calling thread and so work in
// whichever namespace that thread is in.
//
// VethPair is a PrivateNetns joined to its peer by one veth pair: "near"
// (10.213.0.1 on brvcap0) is where a capture runs; "far" (10.213.0.2 on
// brvcap1) is the other end.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace netns_test {

class PrivateNetns {
 public:
  PrivateNetns() = default;
  PrivateNetns(const PrivateNetns&) = delete;
  PrivateNetns& operator=(const PrivateNetns&) = delete;
  ~PrivateNetns() { Leave(); }

  // Moves the calling thread into a namespace of its own, with a second one
  // (the peer) to put the far ends of links in, loopback up in both. False
  // with the reason when this user or machine cannot make them.
  bool Enter(std::string& reason) {
    if (::geteuid() != 0) {
      reason = "needs root for a network namespace";
      return false;
    }
    original_ = OpenOwn();
    if (original_ < 0 || ::unshare(CLONE_NEWNET) != 0) {
      reason = std::string("cannot make a network namespace: ") + std::strerror(errno);
      return false;
    }
    peer_ = OpenOwn();
    if (::unshare(CLONE_NEWNET) != 0) {
      reason = std::string("cannot make a network namespace: ") + std::strerror(errno);
      return false;
    }
    self_ = OpenOwn();
    if (!Run("ip link set lo up") || !RunInPeer("ip link set lo up")) {
      reason = "no working ip command";
      return false;
    }
    return true;
  }

  void Leave() {
    if (original_ >= 0) ::setns(original_, CLONE_NEWNET);
    for (int* fd : {&original_, &peer_, &self_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

  // Moves the calling thread (any thread of this process) into one of the two.
  void EnterSelf() const { ::setns(self_, CLONE_NEWNET); }
  void EnterPeer() const { ::setns(peer_, CLONE_NEWNET); }

  // Runs a command in the calling thread's namespace; true when it succeeded.
  static bool Run(const std::string& command) {
    const std::string quiet = command + " >/dev/null 2>&1";
    return std::system(quiet.c_str()) == 0;
  }
  bool RunInPeer(const std::string& command) const {
    EnterPeer();
    const bool ok = Run(command);
    EnterSelf();
    return ok;
  }
  // The peer namespace as a path `ip link set X netns PATH` accepts.
  std::string PeerPath() const { return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(peer_); }

  // A veth `name` here whose other end `peer` lives in the peer namespace,
  // both ends addressed (/24) and up. False with the command that failed.
  bool LinkToPeer(const std::string& name, const std::string& peer, const std::string& near, const std::string& far,
                  std::string& failed) const {
    const std::string here[] = {"ip link add " + name + " type veth peer name " + peer + " netns " + PeerPath(),
                                "ip addr add " + near + "/24 dev " + name, "ip link set " + name + " up"};
    const std::string there[] = {"ip addr add " + far + "/24 dev " + peer, "ip link set " + peer + " up"};
    for (const std::string& command : here) {
      if (!Run(command)) {
        failed = command;
        return false;
      }
    }
    for (const std::string& command : there) {
      if (!RunInPeer(command)) {
        failed = command + " (in the peer)";
        return false;
      }
    }
    return true;
  }

 private:
  static int OpenOwn() { return ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC); }
  int original_ = -1;
  int peer_ = -1;
  int self_ = -1;
};

inline constexpr const char* kNearAddress = "10.213.0.1";
inline constexpr const char* kFarAddress = "10.213.0.2";
inline constexpr const char* kNearInterface = "brvcap0";
inline constexpr const char* kFarInterface = "brvcap1";

class VethPair : public PrivateNetns {
 public:
  // Builds both namespaces and the pair, leaving the calling thread in near;
  // false with the reason when this machine or user cannot (the test then
  // skips).
  bool Create(std::string& reason) {
    if (!Enter(reason)) return false;
    std::string failed;
    if (!LinkToPeer(kNearInterface, kFarInterface, kNearAddress, kFarAddress, failed)) {
      reason = "could not set up the veth pair: " + failed;
      return false;
    }
    return true;
  }
  void EnterNear() const { EnterSelf(); }
  void EnterFar() const { EnterPeer(); }
};

// A tun device whose link type is PPP, as a dial-up modem's link is. The
// descriptor keeps its carrier on; closing it removes the device.
class PppTun {
 public:
  explicit PppTun(const char* name) {
    fd_ = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return;
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", name);
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    if (::ioctl(fd_, TUNSETIFF, &request) != 0 || ::ioctl(fd_, TUNSETLINK, static_cast<unsigned long>(ARPHRD_PPP)) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  PppTun(const PppTun&) = delete;
  PppTun& operator=(const PppTun&) = delete;
  ~PppTun() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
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

// Sends `count` IPv4 datagrams of `size` bytes from one address (any port)
// to the discard port of another.
inline void SendUdp(const char* from, const char* to, int count, std::size_t size) {
  UdpEndpoint(from, 0).SendTo(to, 9, count, size);
}

}  // namespace netns_test
