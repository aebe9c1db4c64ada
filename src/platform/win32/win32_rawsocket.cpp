// The receive-all capture through Winsock 2: a raw IPv4 socket bound to one
// local address and switched to SIO_RCVALL, which hands it every IPv4
// packet of that address's interface, in both directions.
//
// The receiver waits on the socket's event and a wake event together, so a
// switch-off reaches it at once without closing the socket under it; the
// socket is closed exactly once, when the object goes.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "platform/win32/win32_services.h"

namespace platform::win32 {
namespace {

std::error_code LastSocketError() { return {::WSAGetLastError(), std::system_category()}; }

// Owns a kernel event handle.
class Event {
 public:
  explicit Event(bool manualReset) : handle_(::CreateEventW(nullptr, manualReset, FALSE, nullptr)) {}
  ~Event() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

class Win32RawSocket final : public RawSocket {
 public:
  explicit Win32RawSocket(SOCKET socket) : socket_(socket), ready_(true), wake_(false) {
    // The socket signals its event when data comes (and turns non-blocking).
    selected_ = ready_.get() != nullptr &&
                ::WSAEventSelect(socket_, ready_.get(), FD_READ | FD_CLOSE) != SOCKET_ERROR;
  }
  ~Win32RawSocket() override { ::closesocket(socket_); }
  Win32RawSocket(const Win32RawSocket&) = delete;
  Win32RawSocket& operator=(const Win32RawSocket&) = delete;

  bool Usable() const { return selected_ && wake_.get() != nullptr; }

  std::error_code Bind(std::string_view ipv4Text) override {
    // inet_addr reads the same numeric forms as inet_aton; its failure value
    // is also the broadcast address, which no interface owns anyway.
    const std::string text(ipv4Text);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::inet_addr(text.c_str());
    if (text.empty() || address.sin_addr.s_addr == INADDR_NONE)
      return std::make_error_code(std::errc::invalid_argument);
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR)
      return LastSocketError();
    return {};
  }

  std::error_code ReceiveAll() override {
    DWORD on = RCVALL_ON;
    DWORD returned = 0;
    if (::WSAIoctl(socket_, SIO_RCVALL, &on, sizeof on, nullptr, 0, &returned, nullptr, nullptr) == SOCKET_ERROR)
      return LastSocketError();
    return {};
  }

  ReceiveResult Receive(std::span<std::byte> buffer, std::size_t& length) override {
    const int size = static_cast<int>(std::min<std::size_t>(buffer.size(), 0x7fffffff));
    for (;;) {
      const int got = ::recv(socket_, reinterpret_cast<char*>(buffer.data()), size, 0);
      if (got >= 0) {
        length = static_cast<std::size_t>(got);
        received_.fetch_add(1, std::memory_order_relaxed);
        return ReceiveResult::kPacket;
      }
      const int error = ::WSAGetLastError();
      // A packet larger than the buffer arrives cut, as on the other systems.
      if (error == WSAEMSGSIZE) {
        length = buffer.size();
        received_.fetch_add(1, std::memory_order_relaxed);
        return ReceiveResult::kPacket;
      }
      if (error != WSAEWOULDBLOCK) return ReceiveResult::kError;
      // The wake event comes first so a switch-off is never starved by traffic.
      const HANDLE events[2] = {wake_.get(), ready_.get()};
      const DWORD which = ::WaitForMultipleObjects(2, events, FALSE, INFINITE);
      if (which == WAIT_OBJECT_0) return ReceiveResult::kWoken;
      if (which != WAIT_OBJECT_0 + 1) return ReceiveResult::kError;
      ::ResetEvent(ready_.get());
    }
  }

  void Wake() override { ::SetEvent(wake_.get()); }

  CaptureStatistics Statistics() override {
    CaptureStatistics stats;
    stats.received = received_.load(std::memory_order_relaxed);
    stats.kernelPackets = stats.received;
    return stats;
  }

 private:
  SOCKET socket_;
  Event ready_;  // the socket has data or was closed (manual reset, re-armed by recv)
  Event wake_;   // one wake-up per Wake() (auto reset)
  bool selected_ = false;
  std::atomic<std::uint64_t> received_{0};
};

// Winsock is started once for the process and left running until it ends.
bool WinsockStarted() {
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

class Win32RawSocketFactory final : public RawSocketFactory {
 public:
  std::unique_ptr<RawSocket> Create(std::error_code& error) override {
    if (!WinsockStarted()) {
      error = std::make_error_code(std::errc::network_down);
      return nullptr;
    }
    // Receive-all needs a raw socket of the IP protocol itself.
    return MakeWin32RawSocket(IPPROTO_IP, error);
  }
};

}  // namespace

std::unique_ptr<RawSocket> MakeWin32RawSocket(int protocol, std::error_code& error) {
  WinsockStarted();
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_RAW, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED);
  if (s == INVALID_SOCKET) {
    const int code = ::WSAGetLastError();
    error = code == WSAEACCES ? std::make_error_code(std::errc::permission_denied)
                              : std::error_code(code, std::system_category());
    return nullptr;
  }
  auto socket = std::make_unique<Win32RawSocket>(s);
  if (!socket->Usable()) {
    error = std::make_error_code(std::errc::not_enough_memory);
    return nullptr;
  }
  error.clear();
  return socket;
}

std::unique_ptr<RawSocketFactory> MakeWin32RawSocketFactory() { return std::make_unique<Win32RawSocketFactory>(); }

}  // namespace platform::win32
