// The routing socket's request/reply channel, and the driver's link speed.
#include <linux/ethtool.h>
#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <linux/wireless.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/rtnl.h"

namespace platform::rtnl {
namespace {

// A reply that takes longer than this is given up, so a stuck kernel
// cannot freeze the window that asked.
constexpr int kReplyTimeoutMs = 1000;

std::size_t FixedSizeOf(std::uint16_t type) {
  switch (type) {
    case RTM_GETLINK:
      return sizeof(ifinfomsg);
    case RTM_GETADDR:
      return sizeof(ifaddrmsg);
    default:
      return sizeof(rtmsg);
  }
}

// A request: the header and the zeroed fixed part of its kind, with the
// address family (first byte of every fixed part) set.
std::vector<std::uint8_t> MakeRequest(std::uint16_t type, std::uint16_t flags, std::uint32_t seq,
                                      std::uint8_t family) {
  const std::size_t fixed = FixedSizeOf(type);
  std::vector<std::uint8_t> request(NLMSG_LENGTH(fixed), 0);
  nlmsghdr header{};
  header.nlmsg_len = static_cast<std::uint32_t>(request.size());
  header.nlmsg_type = type;
  header.nlmsg_flags = flags;
  header.nlmsg_seq = seq;
  std::memcpy(request.data(), &header, sizeof header);
  request[NLMSG_HDRLEN] = family;
  return request;
}

void CopyName(char (&target)[IFNAMSIZ], const std::string& name) {
  std::memset(target, 0, sizeof target);
  std::memcpy(target, name.data(), std::min(name.size(), sizeof target - 1));
}

}  // namespace

std::optional<Socket> Socket::Open() {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return std::nullopt;
  timeval timeout{kReplyTimeoutMs / 1000, (kReplyTimeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  // Driver queries go through any socket of the same namespace; a missing
  // one only costs the speeds.
  const int ioctlFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return Socket(fd, ioctlFd);
}

Socket::Socket(Socket&& other) noexcept
    : fd_(other.fd_), ioctlFd_(other.ioctlFd_), seq_(other.seq_), buffer_(std::move(other.buffer_)) {
  other.fd_ = -1;
  other.ioctlFd_ = -1;
}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    ioctlFd_ = other.ioctlFd_;
    seq_ = other.seq_;
    buffer_ = std::move(other.buffer_);
    other.fd_ = -1;
    other.ioctlFd_ = -1;
  }
  return *this;
}

Socket::~Socket() { Close(); }

void Socket::Close() {
  if (fd_ >= 0) ::close(fd_);
  if (ioctlFd_ >= 0) ::close(ioctlFd_);
  fd_ = -1;
  ioctlFd_ = -1;
}

bool Socket::Request(std::span<const std::uint8_t> request, std::uint32_t seq,
                     const std::function<void(Bytes)>& visit) {
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
    return false;
  for (;;) {
    // Learn the size of the next datagram first, so no reply is cut.
    ssize_t size = ::recv(fd_, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    if (size < 0 && errno == EINTR) continue;
    if (size <= 0) return false;
    if (buffer_.size() < static_cast<std::size_t>(size)) buffer_.resize(static_cast<std::size_t>(size));
    size = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
    if (size < 0 && errno == EINTR) continue;
    if (size <= 0) return false;
    switch (ForEachMessage(Bytes(buffer_.data(), static_cast<std::size_t>(size)), seq, visit)) {
      case Walk::Done:
        return true;
      case Walk::Error:
        return false;
      case Walk::More:
        break;
    }
  }
}

bool Socket::Dump(std::uint16_t type, std::uint8_t family, const std::function<void(Bytes)>& visit) {
  if (fd_ < 0) return false;
  const std::uint32_t seq = ++seq_;
  const auto request = MakeRequest(type, NLM_F_REQUEST | NLM_F_DUMP, seq, family);
  return Request(request, seq, visit);
}

bool Socket::GetLink(std::uint32_t index, const std::function<void(Bytes)>& visit) {
  if (fd_ < 0 || index == 0) return false;
  const std::uint32_t seq = ++seq_;
  auto request = MakeRequest(RTM_GETLINK, NLM_F_REQUEST | NLM_F_ACK, seq, AF_UNSPEC);
  const int signedIndex = static_cast<int>(index);
  std::memcpy(request.data() + NLMSG_HDRLEN + offsetof(ifinfomsg, ifi_index), &signedIndex, sizeof signedIndex);
  bool seen = false;
  const bool ok = Request(request, seq, [&](Bytes message) {
    seen = true;
    visit(message);
  });
  return ok && seen;
}

std::uint64_t Socket::LinkSpeed(const Link& link) {
  // As the kernel's own speed file: only a running link has a speed.
  if (ioctlFd_ < 0 || (link.flags & IFF_UP) == 0) return 0;
  ethtool_cmd settings{};
  settings.cmd = ETHTOOL_GSET;
  ifreq request{};
  CopyName(request.ifr_name, link.name);
  request.ifr_data = reinterpret_cast<char*>(&settings);
  if (::ioctl(ioctlFd_, SIOCETHTOOL, &request) == 0) {
    const std::uint32_t mbps = ethtool_cmd_speed(&settings);
    if (mbps != 0 && mbps != static_cast<std::uint32_t>(SPEED_UNKNOWN)) return std::uint64_t{mbps} * 1'000'000;
  }
  // A wireless link names no nominal speed; its current bit rate stands in.
  iwreq wireless{};
  CopyName(wireless.ifr_name, link.name);
  if (::ioctl(ioctlFd_, SIOCGIWRATE, &wireless) == 0 && wireless.u.bitrate.value > 0)
    return static_cast<std::uint64_t>(wireless.u.bitrate.value);
  return 0;
}

}  // namespace platform::rtnl
