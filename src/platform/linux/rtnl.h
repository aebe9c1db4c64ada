// The kernel's routing socket: a request/reply channel and the decoding of
// the link, address and route messages the interface and connection
// services read. Decoding works on plain bytes so that malformed or
// truncated replies can be checked without a kernel.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::rtnl {

using Bytes = std::span<const std::uint8_t>;

// One link as an RTM_NEWLINK message describes it.
struct Link {
  std::uint32_t index = 0;
  std::uint16_t type = 0;       // ARPHRD_*
  std::uint32_t flags = 0;      // IFF_*
  std::uint8_t operState = 0;   // IF_OPER_*
  std::string name;
  std::string alias;            // empty when none is set
  std::uint64_t rxBytes = 0;
  std::uint64_t txBytes = 0;
};

// One IPv4 address as an RTM_NEWADDR message describes it; address and
// mask in network byte order.
struct Ipv4Address {
  std::uint32_t index = 0;
  std::uint32_t addr = 0;
  std::uint32_t mask = 0;
};

// One route as an RTM_NEWROUTE message describes it.
struct Route {
  bool isDefault = false;               // a unicast route to the whole address space
  std::vector<std::uint32_t> outLinks;  // the output links, one per next hop
};

// Each decoder takes one whole message (header included) and returns
// nothing when it is not of its kind or is malformed.
std::optional<Link> DecodeLink(Bytes message);
std::optional<Ipv4Address> DecodeIpv4Address(Bytes message);
std::optional<Route> DecodeRoute(Bytes message);

// How a buffer of replies ended.
enum class Walk { More, Done, Error };

// Calls visit for each message of a received buffer that answers sequence
// number seq; stops at the end of a dump, an error or a malformed header.
Walk ForEachMessage(Bytes buffer, std::uint32_t seq, const std::function<void(Bytes)>& visit);

// A routing socket of the calling thread's network namespace.
class Socket {
 public:
  static std::optional<Socket> Open();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  // Dumps every object of a kind (RTM_GETLINK, RTM_GETADDR, RTM_GETROUTE)
  // of an address family; false when the kernel refused or the socket failed.
  bool Dump(std::uint16_t type, std::uint8_t family, const std::function<void(Bytes)>& visit);
  // Asks for one link by its index; false when it does not exist.
  bool GetLink(std::uint32_t index, const std::function<void(Bytes)>& visit);
  // The link's nominal speed in bits/s as its driver reports it (for a
  // wireless link the current bit rate), or 0 when the driver does not
  // know it or the link is not running.
  std::uint64_t LinkSpeed(const Link& link);

 private:
  Socket(int fd, int ioctlFd) : fd_(fd), ioctlFd_(ioctlFd) {}
  bool Request(std::span<const std::uint8_t> request, std::uint32_t seq, const std::function<void(Bytes)>& visit);
  void Close();
  int fd_ = -1;
  int ioctlFd_ = -1;  // for the driver's link settings
  std::uint32_t seq_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace platform::rtnl
