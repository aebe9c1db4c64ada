// Receive-all capture on Linux: an AF_PACKET datagram socket (the link-layer
// header is already stripped, so a packet starts at its IPv4 header) bound
// with ETH_P_ALL to one interface, which sees the interface's traffic in both
// directions. A classic BPF filter keeps IPv4 only and cuts packets to the
// receiver's buffer size inside the kernel; packets land in a TPACKET_V3 ring
// that is mapped once, so receiving costs no system call while packets keep
// coming. A blocked packet socket is not woken by close() or shutdown(), so
// the receiver waits on the socket and an eventfd together.
#include "platform/rawsocket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

namespace platform {
namespace {

// Ring geometry: 1 MiB in 4 blocks. The ring stays resident for as long as
// the mode is on, so it is kept small: at the ~0.8 Mpps a veth flood reaches
// here it still drops nothing, since packets are cut to 1600 bytes and the
// worker drains a block in well under its fill time. A block goes to the
// receiver when it is full or after kBlockTimeoutMs, so a quiet link still
// delivers promptly.
constexpr unsigned kBlockSize = 1u << 18;
constexpr unsigned kBlockCount = 4;
constexpr unsigned kFrameSize = 2048;
constexpr unsigned kBlockTimeoutMs = 10;
// Packets are cut to this length in the kernel; the receiver's buffer holds 1600 bytes.
constexpr unsigned kSnapLength = 1600;

std::error_code LastError() { return {errno, std::system_category()}; }
std::error_code Error(int code) { return {code, std::system_category()}; }

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

class Mapping {
 public:
  Mapping() = default;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() { Reset(); }

  bool Map(int fd, std::size_t size) {
    void* addr = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (addr == MAP_FAILED) return false;
    Reset();
    base_ = static_cast<std::byte*>(addr);
    size_ = size;
    return true;
  }
  void Reset() {
    if (base_ != nullptr) ::munmap(base_, size_);
    base_ = nullptr;
  }
  std::byte* base() const { return base_; }

 private:
  std::byte* base_ = nullptr;
  std::size_t size_ = 0;
};

// Where an IPv4 address lives: the index of the owning interface and whether
// that interface is the loopback one.
struct Owner {
  unsigned ifindex = 0;
  bool loopback = false;
};

// IPv4 addresses with a label ("eth0:1") are listed under the label; the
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

Owner FindOwner(in_addr address) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> guard(list, &::freeifaddrs);
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in in{};
    std::memcpy(&in, entry->ifa_addr, sizeof in);
    if (in.sin_addr.s_addr != address.s_addr) continue;
    if (unsigned index = IndexOfInterface(entry->ifa_name); index != 0) {
      return {index, (entry->ifa_flags & IFF_LOOPBACK) != 0};
    }
  }
  return {};
}

// Keeps IPv4 (by the packet's protocol, whatever the link type) cut to
// kSnapLength. On loopback every packet passes twice, once leaving and once
// arriving; the leaving copy is dropped so each packet is received once.
std::error_code AttachIpv4Filter(int fd, bool loopback) {
  const std::uint32_t skipLoopbackCheck = loopback ? 0 : 2;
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
  if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &fprog, sizeof fprog) != 0) return LastError();
  return {};
}

class LinuxRawSocket final : public RawSocket {
 public:
  LinuxRawSocket(FileDescriptor socket, FileDescriptor wake)
      : socket_(std::move(socket)), wake_(std::move(wake)) {}

  std::error_code Bind(std::string_view ipv4Text) override {
    const std::string text(ipv4Text);
    in_addr address{};
    if (::inet_aton(text.c_str(), &address) == 0) return Error(EADDRNOTAVAIL);
    const Owner owner = FindOwner(address);
    if (owner.ifindex == 0) return Error(EADDRNOTAVAIL);
    // Protocol 0: tied to the interface, nothing received yet.
    if (auto error = BindTo(owner.ifindex, 0)) return error;
    owner_ = owner;
    return {};
  }

  std::error_code ReceiveAll() override {
    if (owner_.ifindex == 0) return Error(EINVAL);
    if (auto error = AttachIpv4Filter(socket_.get(), owner_.loopback)) return error;
    // Without a ring (no memory for it) the socket still receives through
    // its queue, only at a higher cost per packet.
    const std::error_code ringError = SetUpRing();
    if (auto error = BindTo(owner_.ifindex, ETH_P_ALL)) return error;
    return ringError;
  }

  ReceiveResult Receive(std::span<std::byte> buffer, std::size_t& length) override {
    for (;;) {
      if (const tpacket3_hdr* packet = NextFromRing()) {
        length = std::min<std::size_t>(packet->tp_snaplen, buffer.size());
        std::memcpy(buffer.data(), reinterpret_cast<const std::byte*>(packet) + packet->tp_net, length);
        CountReceived();
        return ReceiveResult::kPacket;
      }
      std::array<pollfd, 2> fds = {{{socket_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}}};
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return ReceiveResult::kError;
      }
      if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto ignored = ::read(wake_.get(), &count, sizeof count);
        return ReceiveResult::kWoken;
      }
      if (fds[0].revents & (POLLERR | POLLNVAL)) return ReceiveResult::kError;
      if (!ring_.base() && (fds[0].revents & POLLIN)) {
        const auto got = ::recv(socket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got < 0) {
          if (errno == EAGAIN || errno == EINTR) continue;
          return ReceiveResult::kError;
        }
        length = static_cast<std::size_t>(got);
        CountReceived();
        return ReceiveResult::kPacket;
      }
    }
  }

  void Wake() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(wake_.get(), &one, sizeof one);
  }

  CaptureStatistics Statistics() override {
    // The kernel resets its counters on every read, so they are summed here.
    tpacket_stats_v3 kernel{};
    socklen_t size = sizeof kernel;
    std::lock_guard lock(statsMutex_);
    if (::getsockopt(socket_.get(), SOL_PACKET, PACKET_STATISTICS, &kernel, &size) == 0) {
      kernelPackets_ += kernel.tp_packets;
      kernelDrops_ += kernel.tp_drops;
    }
    return {received_.load(std::memory_order_relaxed), kernelPackets_, kernelDrops_};
  }

 private:
  // Only the receiving thread counts, so a plain increment suffices; the
  // atomic only lets other threads read the figure.
  void CountReceived() { received_.store(received_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

  std::error_code BindTo(unsigned ifindex, unsigned short protocol) {
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(protocol);
    link.sll_ifindex = static_cast<int>(ifindex);
    if (::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&link), sizeof link) != 0) return LastError();
    return {};
  }

  std::error_code SetUpRing() {
    int version = TPACKET_V3;
    if (::setsockopt(socket_.get(), SOL_PACKET, PACKET_VERSION, &version, sizeof version) != 0) return LastError();
    tpacket_req3 request{};
    request.tp_block_size = kBlockSize;
    request.tp_block_nr = kBlockCount;
    request.tp_frame_size = kFrameSize;
    request.tp_frame_nr = kBlockSize / kFrameSize * kBlockCount;
    request.tp_retire_blk_tov = kBlockTimeoutMs;
    if (::setsockopt(socket_.get(), SOL_PACKET, PACKET_RX_RING, &request, sizeof request) != 0) return LastError();
    if (!ring_.Map(socket_.get(), std::size_t{kBlockSize} * kBlockCount)) {
      const std::error_code error = LastError();
      tpacket_req3 none{};
      ::setsockopt(socket_.get(), SOL_PACKET, PACKET_RX_RING, &none, sizeof none);
      return error;
    }
    return {};
  }

  tpacket_block_desc* Block(unsigned index) const {
    return reinterpret_cast<tpacket_block_desc*>(ring_.base() + std::size_t{index} * kBlockSize);
  }

  // The next packet of the ring, or nullptr when the kernel has handed over
  // nothing new. A block goes back to the kernel only on the call after its
  // last packet, when that packet has been copied out.
  const tpacket3_hdr* NextFromRing() {
    if (!ring_.base()) return nullptr;
    for (;;) {
      if (blockHeld_ && remaining_ == 0) {
        std::atomic_ref<std::uint32_t>(Block(block_)->hdr.bh1.block_status).store(TP_STATUS_KERNEL, std::memory_order_release);
        blockHeld_ = false;
        block_ = (block_ + 1) % kBlockCount;
      }
      if (!blockHeld_) {
        tpacket_block_desc* block = Block(block_);
        const auto status = std::atomic_ref<std::uint32_t>(block->hdr.bh1.block_status).load(std::memory_order_acquire);
        if ((status & TP_STATUS_USER) == 0) return nullptr;
        blockHeld_ = true;
        remaining_ = block->hdr.bh1.num_pkts;
        next_ = reinterpret_cast<std::byte*>(block) + block->hdr.bh1.offset_to_first_pkt;
        continue;
      }
      const auto* packet = reinterpret_cast<const tpacket3_hdr*>(next_);
      next_ += packet->tp_next_offset;
      // The kernel wrote the block from another CPU; fetching a few packets
      // ahead hides most of the cache misses (some 10 ns a packet here).
      __builtin_prefetch(next_ + 256);
      __builtin_prefetch(next_ + 320);
      --remaining_;
      return packet;
    }
  }

  FileDescriptor socket_;
  FileDescriptor wake_;
  Owner owner_;
  Mapping ring_;
  unsigned block_ = 0;
  bool blockHeld_ = false;
  std::uint32_t remaining_ = 0;
  std::byte* next_ = nullptr;

  std::atomic<std::uint64_t> received_{0};
  std::mutex statsMutex_;
  std::uint64_t kernelPackets_ = 0;
  std::uint64_t kernelDrops_ = 0;
};

class LinuxFactory final : public RawSocketFactory {
 public:
  std::unique_ptr<RawSocket> Create(std::error_code& error) override {
    // Protocol 0: the socket receives nothing until it is bound.
    FileDescriptor socket(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
      error = LastError();
      return nullptr;
    }
    FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake.get() < 0) {
      error = LastError();
      return nullptr;
    }
    error.clear();
    return std::make_unique<LinuxRawSocket>(std::move(socket), std::move(wake));
  }
};

}  // namespace

RawSocketFactory& LinuxRawSocketFactory() {
  static LinuxFactory factory;
  return factory;
}

}  // namespace platform
