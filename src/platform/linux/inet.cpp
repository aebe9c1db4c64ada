// The connection state: a default route over a link that can carry
// traffic, the kind of that link, and whether a proxy is configured.
#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/inet.h"
#include "platform/linux/files.h"
#include "platform/linux/rtnl.h"

namespace platform {
namespace {

bool NonEmptyVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool ProxyInEnvironment() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    if (NonEmptyVariable(name)) return true;
  return false;
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Asked once a second: a settings file is read whole with one call, and only
// when it is a regular file of sensible size (a FIFO there would otherwise
// stop the window at the next status tick).
constexpr std::size_t kMaxDesktopSettingsBytes = 1u << 20;

// The KDE desktop keeps its proxy choice in kioslaverc: ProxyType 1 is a
// manual proxy, 2 a configuration script, 3 discovery. 4 means "use the
// environment", which is read above.
bool ProxyInDesktopSettings() {
  std::string folder;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    folder = std::string(home) + "/.config";
  } else {
    return false;
  }
  const files::ReadResult read = files::ReadRegularFile(folder + "/kioslaverc", kMaxDesktopSettingsBytes);
  if (read.status != files::ReadStatus::kOk) return false;
  std::string_view rest = read.bytes;
  bool inSection = false;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = Trimmed(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.empty() && line.front() == '[') {
      inSection = line == "[Proxy Settings]";
      continue;
    }
    if (!inSection) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || Trimmed(line.substr(0, equals)) != "ProxyType") continue;
    const std::string_view value = Trimmed(line.substr(equals + 1));
    return value == "1" || value == "2" || value == "3";
  }
  return false;
}

// A link carries traffic when it is up, has a carrier and is not waiting
// for something (a wireless link before it is associated). The flags are
// the kernel's own at the moment of asking; the operational state is not
// used, as it follows a carrier change only after a delay and links such
// as tun, ppp and lo never report one.
bool CarriesTraffic(const rtnl::Link& link) {
  return (link.flags & IFF_UP) != 0 && (link.flags & IFF_LOWER_UP) != 0 && (link.flags & IFF_DORMANT) == 0;
}

class LinuxInet final : public Inet {
 public:
  explicit LinuxInet(rtnl::Socket socket) : socket_(std::move(socket)) {}

  bool GetConnectedState(ConnectionFlags& flags) override {
    flags = ConnectionFlags{};
    for (std::uint32_t index : DefaultRouteLinks()) {
      std::optional<rtnl::Link> link;
      socket_.GetLink(index, [&](rtnl::Bytes message) { link = rtnl::DecodeLink(message); });
      if (!link || !CarriesTraffic(*link)) continue;
      if (link->type == ARPHRD_PPP)
        flags.modem = true;
      else
        flags.lan = true;
    }
    flags.proxy = ProxyInEnvironment() || ProxyInDesktopSettings();
    return flags.lan || flags.modem;
  }

 private:
  std::vector<std::uint32_t> DefaultRouteLinks() {
    std::vector<std::uint32_t> links;
    for (std::uint8_t family : {std::uint8_t{AF_INET}, std::uint8_t{AF_INET6}}) {
      socket_.Dump(RTM_GETROUTE, family, [&](rtnl::Bytes message) {
        const auto route = rtnl::DecodeRoute(message);
        if (!route || !route->isDefault) return;
        for (std::uint32_t index : route->outLinks)
          if (std::find(links.begin(), links.end(), index) == links.end()) links.push_back(index);
      });
    }
    return links;
  }

  rtnl::Socket socket_;
};

}  // namespace

std::unique_ptr<Inet> MakeLinuxInet() {
  auto socket = rtnl::Socket::Open();
  if (!socket) return nullptr;
  return std::make_unique<LinuxInet>(std::move(*socket));
}

}  // namespace platform
