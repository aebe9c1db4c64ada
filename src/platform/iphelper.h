// The interface and address tables of the machine.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One network interface as the table reports it.
struct IfRow {
  std::uint32_t index = 0;      // the kernel's interface index
  std::string description;      // the alias when set, else the kernel name
  std::uint32_t speed = 0;      // nominal bits per second, 0 when unknown
  std::uint64_t inOctets = 0;   // octets received (64-bit, never wraps in practice)
  std::uint64_t outOctets = 0;  // octets sent

  // The 32-bit counters that the throughput arithmetic works on.
  std::uint32_t InOctets32() const { return static_cast<std::uint32_t>(inOctets); }
  std::uint32_t OutOctets32() const { return static_cast<std::uint32_t>(outOctets); }
};

// One local IPv4 address; address and mask in network byte order.
struct IpAddrRow {
  std::uint32_t addr = 0;
  std::uint32_t mask = 0;
  std::uint32_t index = 0;
};

class IpHelper {
 public:
  virtual ~IpHelper() = default;
  // The interface table sorted by interface index. False when it could not
  // be read; the table is then left as it was.
  virtual bool GetIfTable(std::vector<IfRow>& table) = 0;
  // One interface by its index; false when it no longer exists.
  virtual bool GetIfEntry(std::uint32_t index, IfRow& row) = 0;
  // The same without the speed, which is left at 0: asking a driver for its
  // link speed can reach into the hardware, and the periodic readings need
  // the counters only.
  virtual bool GetIfCounters(std::uint32_t index, IfRow& row) = 0;
  // The IPv4 address table in the kernel's order.
  virtual bool GetIpAddrTable(std::vector<IpAddrRow>& table) = 0;
};

// The machine's tables through the kernel's routing socket, in the network
// namespace of the calling thread. Null when that socket cannot be opened;
// the program then runs without the service installed.
std::unique_ptr<IpHelper> MakeLinuxIpHelper();

}  // namespace platform
