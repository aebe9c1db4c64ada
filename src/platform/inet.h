// Whether the machine is connected, and through what kind of link.
#pragma once
#include <memory>

namespace platform {

// How the machine reaches the network; several kinds can hold at once.
struct ConnectionFlags {
  bool modem = false;    // through a point-to-point dial-up link
  bool lan = false;      // through a local network link
  bool proxy = false;    // a proxy is configured
  bool offline = false;  // the user chose to work offline
};

class Inet {
 public:
  virtual ~Inet() = default;
  // True when the machine has a usable way out; flags are filled either way.
  virtual bool GetConnectedState(ConnectionFlags& flags) = 0;
};

// Reads the routing table and links of the calling thread's network
// namespace, and the proxy settings of the environment and the desktop.
// Null when the routing socket cannot be opened.
std::unique_ptr<Inet> MakeLinuxInet();

}  // namespace platform
