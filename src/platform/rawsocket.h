// The receive-all capture: a socket that receives every IPv4 packet passing
// the interface that owns one local address, in both directions.
//
// The acceleration mode opens one per period of the mode, binds it to a
// local address, switches it to receive-all and lets one worker thread
// receive from it until the period ends. Any thread may wake the worker; the
// socket is closed when the object is destroyed.
//
// A backend may receive and drop the packets out of this process (on Linux a
// privileged helper does); Receive() then hands out no packet and only ends
// when woken or when the capture has failed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

enum class ReceiveResult {
  kPacket,  // one packet was copied into the buffer
  kWoken,   // Wake() was called; no packet taken
  kError,   // the socket can no longer receive (interface gone or down, no socket)
};

// What the capture has seen so far. Only tests and benchmarks look at this.
struct CaptureStatistics {
  std::uint64_t received = 0;       // packets received (and dropped)
  std::uint64_t bytes = 0;          // their bytes, as cut
  std::uint64_t kernelPackets = 0;  // packets the kernel passed the filter, drops included
  std::uint64_t kernelDrops = 0;    // packets the kernel dropped because the ring was full
};

class RawSocket {
 public:
  virtual ~RawSocket() = default;

  // Ties the socket to the interface that owns `ipv4Text` (dotted, or any
  // numeric form inet_aton reads). Fails when the text is no address or no
  // interface owns it; the socket then receives nothing.
  virtual std::error_code Bind(std::string_view ipv4Text) = 0;

  // Starts receiving every IPv4 packet of the bound interface.
  virtual std::error_code ReceiveAll() = 0;

  // Waits for the next packet and copies it (cut to the buffer's size) into
  // `buffer`, its length into `length`. Only one thread may call this.
  virtual ReceiveResult Receive(std::span<std::byte> buffer, std::size_t& length) = 0;

  // Makes a waiting or the next Receive() return kWoken. Any thread.
  virtual void Wake() = 0;

  virtual CaptureStatistics Statistics() = 0;
};

class RawSocketFactory {
 public:
  virtual ~RawSocketFactory() = default;
  // A new socket, or nullptr with the reason in `error` (permission denied
  // when the process lacks the right to capture).
  virtual std::unique_ptr<RawSocket> Create(std::error_code& error) = 0;
};

// The Linux backend: each capture runs in the helper program beside the
// executable (brivanta-capture: AF_PACKET with a memory-mapped ring), the
// only file that holds CAP_NET_RAW. Creation itself always succeeds; a
// missing privilege shows as ReceiveAll() failing with it.
std::unique_ptr<RawSocketFactory> MakeLinuxRawSocketFactory();
// The same with the helper at another path (tests, benchmarks).
std::unique_ptr<RawSocketFactory> MakeLinuxRawSocketFactory(std::string helperPath);

}  // namespace platform
