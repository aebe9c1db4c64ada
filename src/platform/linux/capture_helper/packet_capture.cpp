#include "packet_capture.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace capture_helper {
namespace {

// Ring geometry: 1 MiB in 4 blocks. At the ~0.8 Mpps a veth flood reaches on
// these machines it drops nothing, since packets are cut to 1600 bytes and a
// block is drained in well under its fill time. A block goes to the reader
// when it is full or after kBlockTimeoutMs, so a quiet link still delivers.
constexpr unsigned kBlockSize = 1u << 18;
constexpr unsigned kBlockCount = 4;
constexpr unsigned kFrameSize = 2048;
constexpr unsigned kBlockTimeoutMs = 10;

std::error_code LastError() { return {errno, std::system_category()}; }

// Addresses with a label ("eth0:1") are listed under the label; the
// interface is the part before the colon.
unsigned IndexOfInterface(const char* name) {
  if (unsigned index = ::if_nametoindex(name); index != 0) return index;
  std::string device(name);
  if (auto colon = device.find(':'); colon != std::string::npos) {
    device.resize(colon);
    return ::if_nametoindex(device.c_str());
  }
  return 0;
}

}  // namespace

Owner FindOwner(std::uint32_t addressNetworkOrder) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  Owner owner;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in in{};
    std::memcpy(&in, entry->ifa_addr, sizeof in);
    if (in.sin_addr.s_addr != addressNetworkOrder) continue;
    if (unsigned index = IndexOfInterface(entry->ifa_name); index != 0) {
      owner = {index, (entry->ifa_flags & IFF_LOOPBACK) != 0};
      break;
    }
  }
  ::freeifaddrs(list);
  return owner;
}

PacketCapture::~PacketCapture() {
  if (ring_ != nullptr) ::munmap(ring_, ringSize_);
  if (fd_ >= 0) ::close(fd_);
}

std::error_code PacketCapture::Open() {
  // Protocol 0: nothing is received until the socket is bound with one.
  fd_ = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return fd_ < 0 ? LastError() : std::error_code{};
}

std::error_code PacketCapture::Start(Owner owner) {
  owner_ = owner;
  if (auto error = Bind(0)) return error;
  if (auto error = AttachFilter()) return error;
  int lock = 1;
  if (::setsockopt(fd_, SOL_SOCKET, SO_LOCK_FILTER, &lock, sizeof lock) != 0) return LastError();
  // Without a ring (no memory for it) the socket still receives through its
  // queue, only at a higher cost per packet.
  (void)SetUpRing();
  return Bind(ETH_P_ALL);
}

std::error_code PacketCapture::Bind(unsigned short protocol) {
  sockaddr_ll link{};
  link.sll_family = AF_PACKET;
  link.sll_protocol = htons(protocol);
  link.sll_ifindex = static_cast<int>(owner_.ifindex);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&link), sizeof link) != 0) return LastError();
  return {};
}

// Keeps IPv4 (by the packet's protocol, whatever the link type) cut to
// kSnapLength. On loopback every packet passes twice, once leaving and once
// arriving; the leaving copy is dropped so each packet is counted once.
std::error_code PacketCapture::AttachFilter() {
  const std::uint32_t skipLoopbackCheck = owner_.loopback ? 0 : 2;
  std::array<sock_filter, 7> program = {{
      /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PROTOCOL)),
      /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IP, 0, 4),  // not IPv4: drop
      /* 2 */ BPF_JUMP(BPF_JMP | BPF_JA, skipLoopbackCheck, 0, 0),
      /* 3 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PKTTYPE)),
      /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PACKET_OUTGOING, 1, 0),  // leaving lo: drop
      /* 5 */ BPF_STMT(BPF_RET | BPF_K, kSnapLength),
      /* 6 */ BPF_STMT(BPF_RET | BPF_K, 0),
  }};
  sock_fprog fprog{static_cast<unsigned short>(program.size()), program.data()};
  if (::setsockopt(fd_, SOL_SOCKET, SO_ATTACH_FILTER, &fprog, sizeof fprog) != 0) return LastError();
  return {};
}

std::error_code PacketCapture::SetUpRing() {
  int version = TPACKET_V3;
  if (::setsockopt(fd_, SOL_PACKET, PACKET_VERSION, &version, sizeof version) != 0) return LastError();
  tpacket_req3 request{};
  request.tp_block_size = kBlockSize;
  request.tp_block_nr = kBlockCount;
  request.tp_frame_size = kFrameSize;
  request.tp_frame_nr = kBlockSize / kFrameSize * kBlockCount;
  request.tp_retire_blk_tov = kBlockTimeoutMs;
  if (::setsockopt(fd_, SOL_PACKET, PACKET_RX_RING, &request, sizeof request) != 0) return LastError();
  const std::size_t size = std::size_t{kBlockSize} * kBlockCount;
  void* addr = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (addr == MAP_FAILED) {
    const std::error_code error = LastError();
    tpacket_req3 none{};
    ::setsockopt(fd_, SOL_PACKET, PACKET_RX_RING, &none, sizeof none);
    return error;
  }
  ring_ = static_cast<std::byte*>(addr);
  ringSize_ = size;
  return {};
}

bool PacketCapture::Drain() { return ring_ != nullptr ? DrainRing() : DrainQueue(); }

// Every block the kernel has handed over is counted and handed back.
bool PacketCapture::DrainRing() {
  for (;;) {
    auto* block = reinterpret_cast<tpacket_block_desc*>(ring_ + std::size_t{block_} * kBlockSize);
    std::atomic_ref<std::uint32_t> status(block->hdr.bh1.block_status);
    if ((status.load(std::memory_order_acquire) & TP_STATUS_USER) == 0) return true;
    const std::uint32_t packets = block->hdr.bh1.num_pkts;
    const std::byte* next = reinterpret_cast<const std::byte*>(block) + block->hdr.bh1.offset_to_first_pkt;
    for (std::uint32_t i = 0; i < packets; ++i) {
      const auto* packet = reinterpret_cast<const tpacket3_hdr*>(next);
      counts_.bytes += packet->tp_snaplen;
      next += packet->tp_next_offset;
    }
    counts_.received += packets;
    status.store(TP_STATUS_KERNEL, std::memory_order_release);
    block_ = (block_ + 1) % kBlockCount;
  }
}

bool PacketCapture::DrainQueue() {
  std::array<std::byte, kSnapLength> buffer;
  for (;;) {
    const auto got = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got < 0) return errno == EAGAIN || errno == EINTR;
    ++counts_.received;
    counts_.bytes += static_cast<std::uint64_t>(got);
  }
}

Counts PacketCapture::Read() {
  // The kernel resets its counters on every read, so they are summed here.
  tpacket_stats_v3 kernel{};
  socklen_t size = sizeof kernel;
  if (fd_ >= 0 && ::getsockopt(fd_, SOL_PACKET, PACKET_STATISTICS, &kernel, &size) == 0) {
    counts_.kernelPackets += kernel.tp_packets;
    counts_.kernelDrops += kernel.tp_drops;
  }
  return counts_;
}

}  // namespace capture_helper
