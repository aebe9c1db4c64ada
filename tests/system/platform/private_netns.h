// A private network namespace for the calling thread, held only by this
// process: every interface made in it vanishes with it, even when a test
// fails or the process dies. Commands run by Run() are children of this
// thread and so work inside the namespace.
#pragma once
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <net/if_arp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace netns_test {

class PrivateNetns {
 public:
  PrivateNetns() = default;
  PrivateNetns(const PrivateNetns&) = delete;
  PrivateNetns& operator=(const PrivateNetns&) = delete;
  ~PrivateNetns() { Leave(); }

  // Moves the calling thread into a namespace of its own, with a second one
  // (the peer) to put the far ends of links in. False with the reason when
  // this user or machine cannot make them.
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

  // Runs a command in the namespace; true when it succeeded.
  static bool Run(const std::string& command) {
    const std::string quiet = command + " >/dev/null 2>&1";
    return std::system(quiet.c_str()) == 0;
  }
  bool RunInPeer(const std::string& command) const {
    ::setns(peer_, CLONE_NEWNET);
    const bool ok = Run(command);
    ::setns(self_, CLONE_NEWNET);
    return ok;
  }
  // The peer namespace as a path `ip link set X netns PATH` accepts.
  std::string PeerPath() const { return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(peer_); }

 private:
  static int OpenOwn() { return ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC); }
  int original_ = -1;
  int peer_ = -1;
  int self_ = -1;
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

}  // namespace netns_test
