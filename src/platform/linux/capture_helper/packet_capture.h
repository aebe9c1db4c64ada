// The capture itself, inside the helper: an AF_PACKET datagram socket (the
// link-layer header is already stripped) bound with ETH_P_ALL to one
// interface, which sees the interface's traffic in both directions. A
// classic BPF filter keeps IPv4 only and cuts packets to kSnapLength inside
// the kernel, and is locked so it cannot be changed later; packets land in a
// TPACKET_V3 ring mapped once, so receiving costs no system call while
// packets keep coming. Every packet is counted and dropped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace capture_helper {

// Packets are cut to this length in the kernel.
inline constexpr unsigned kSnapLength = 1600;

struct Counts {
  std::uint64_t received = 0;
  std::uint64_t bytes = 0;
  std::uint64_t kernelPackets = 0;  // passed the filter, drops included
  std::uint64_t kernelDrops = 0;    // dropped because the ring was full
};

// Where an IPv4 address lives: the owning interface and whether it is the
// loopback one. ifindex 0 when no interface here owns it.
struct Owner {
  unsigned ifindex = 0;
  bool loopback = false;
};
Owner FindOwner(std::uint32_t addressNetworkOrder);

class PacketCapture {
 public:
  PacketCapture() = default;
  PacketCapture(const PacketCapture&) = delete;
  PacketCapture& operator=(const PacketCapture&) = delete;
  ~PacketCapture();

  // The only step that needs the privilege.
  std::error_code Open();
  // Binds to `owner`, filters, locks the filter, maps the ring (without one
  // the socket still receives through its queue) and starts receiving.
  std::error_code Start(Owner owner);

  int fd() const { return fd_; }
  // Takes every packet that is waiting. False when the socket failed.
  bool Drain();
  Counts Read();

 private:
  std::error_code Bind(unsigned short protocol);
  std::error_code AttachFilter();
  std::error_code SetUpRing();
  bool DrainRing();
  bool DrainQueue();

  int fd_ = -1;
  Owner owner_;
  std::byte* ring_ = nullptr;
  std::size_t ringSize_ = 0;
  unsigned block_ = 0;
  Counts counts_;
};

}  // namespace capture_helper
