// The connected state as WinINet reports it.
#include <windows.h>
#include <wininet.h>

#include "platform/win32/win32_services.h"

namespace platform::win32 {
namespace {

class Win32Inet final : public Inet {
 public:
  // The return value is the call's own answer. The flags are read from the reported bits even when
  // it answers not connected. Because raw starts at 0, any bit the call does not set leaves its
  // flag false.
  bool GetConnectedState(ConnectionFlags& flags) override {
    DWORD raw = 0;
    const bool connected = ::InternetGetConnectedState(&raw, 0) != FALSE;
    flags.modem = (raw & INTERNET_CONNECTION_MODEM) != 0;
    flags.lan = (raw & INTERNET_CONNECTION_LAN) != 0;
    flags.proxy = (raw & INTERNET_CONNECTION_PROXY) != 0;
    flags.offline = (raw & INTERNET_CONNECTION_OFFLINE) != 0;
    return connected;
  }
};

}  // namespace

// Each call gives a new object that holds no state of its own.
std::unique_ptr<Inet> MakeWin32Inet() { return std::make_unique<Win32Inet>(); }

}  // namespace platform::win32
