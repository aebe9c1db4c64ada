// The Windows implementations of the platform's OS services. Only the
// Windows main and the backend tests make them.
#pragma once
#include <memory>
#include <string>

#include "platform/inet.h"
#include "platform/iphelper.h"
#include "platform/rawsocket.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace platform::win32 {

// The name under which the IP Helper library is looked up.
inline constexpr const wchar_t* kIpHelperLibrary = L"Iphlpapi.dll";

// The IP Helper functions, looked up at run time in `library`. Null when the
// library or GetIfTable or GetNumberOfInterfaces cannot be found; the program
// then runs without the service and the interface list says so.
std::unique_ptr<IpHelper> MakeWin32IpHelper(const wchar_t* library = kIpHelperLibrary);

// WinINet's connected state.
std::unique_ptr<Inet> MakeWin32Inet();

// The real registry under HKEY_CURRENT_USER.
std::unique_ptr<Registry> MakeWin32Registry();

// ShellExecuteW.
std::unique_ptr<Shell> MakeWin32Shell();

// Winsock 2 raw sockets switched to receive-all (SIO_RCVALL).
std::unique_ptr<RawSocketFactory> MakeWin32RawSocketFactory();
// A raw socket of another IP protocol, with the same receiving and waking;
// for tests on systems that refuse the receive-all kind.
std::unique_ptr<RawSocket> MakeWin32RawSocket(int protocol, std::error_code& error);

// Makes `progId` resolve through COM (CLSIDFromProgID, IDispatch). When no
// such class is registered, creating it fails and the caller goes without.
void RegisterComComponent(std::string progId);

}  // namespace platform::win32
