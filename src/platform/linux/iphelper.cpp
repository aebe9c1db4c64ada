// The interface and address tables over the routing socket.
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <limits>

#include "platform/iphelper.h"
#include "platform/linux/rtnl.h"

namespace platform {
namespace {

// Speeds above what the row's 32-bit field holds saturate instead of wrapping.
std::uint32_t SaturatedSpeed(std::uint64_t bitsPerSecond) {
  // kMax is 4294967295, so a 10 Gbit/s link (10000000000) reports kMax instead of wrapping to
  // 1410065408.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(std::min(bitsPerSecond, kMax));
}

class LinuxIpHelper final : public IpHelper {
 public:
  explicit LinuxIpHelper(rtnl::Socket socket) : socket_(std::move(socket)) {}

  // Rows are gathered locally, so `table` is left untouched when the dump fails; messages that do
  // not decode as links are skipped.
  bool GetIfTable(std::vector<IfRow>& table) override {
    std::vector<IfRow> rows;
    const bool ok = socket_.Dump(RTM_GETLINK, AF_UNSPEC, [&](rtnl::Bytes message) {
      if (auto link = rtnl::DecodeLink(message)) rows.push_back(RowOf(*link));
    });
    if (!ok) return false;
    // The table comes out in ascending interface index, whatever order the dump delivered.
    std::sort(rows.begin(), rows.end(), [](const IfRow& a, const IfRow& b) { return a.index < b.index; });
    table = std::move(rows);
    return true;
  }

  bool GetIfEntry(std::uint32_t index, IfRow& row) override { return ReadEntry(index, row, Speed::Read); }
  // Same row as GetIfEntry but without the LinkSpeed query, so `row.speed` keeps whatever it held.
  bool GetIfCounters(std::uint32_t index, IfRow& row) override { return ReadEntry(index, row, Speed::Skip); }

  bool GetIpAddrTable(std::vector<IpAddrRow>& table) override {
    std::vector<IpAddrRow> rows;
    // Only IPv4 addresses are asked for, so IPv6 addresses never appear in this table.
    const bool ok = socket_.Dump(RTM_GETADDR, AF_INET, [&](rtnl::Bytes message) {
      if (auto address = rtnl::DecodeIpv4Address(message))
        rows.push_back(IpAddrRow{address->addr, address->mask, address->index});
    });
    if (!ok) return false;
    table = std::move(rows);
    return true;
  }

 private:
  enum class Speed { Read, Skip };

  bool ReadEntry(std::uint32_t index, IfRow& row, Speed speed) {
    std::optional<rtnl::Link> found;
    const bool ok = socket_.GetLink(index, [&](rtnl::Bytes message) {
      // A reply for a different index is ignored, so the call then fails as not found.
      if (auto link = rtnl::DecodeLink(message); link && link->index == index) found = std::move(link);
    });
    if (!ok || !found) return false;
    row = RowOf(*found, speed);
    return true;
  }

  IfRow RowOf(const rtnl::Link& link, Speed speed = Speed::Read) {
    IfRow row;
    row.index = link.index;
    // A non-empty alias wins over the kernel name.
    row.description = !link.alias.empty() ? link.alias : link.name;
    // The loopback interface is known by that word, whatever its name.
    if (link.type == ARPHRD_LOOPBACK && row.description.find("Loopback") == std::string::npos)
      row.description = "Software Loopback Interface (" + row.description + ")";
    if (speed == Speed::Read) row.speed = SaturatedSpeed(socket_.LinkSpeed(link));
    row.inOctets = link.rxBytes;
    row.outOctets = link.txBytes;
    return row;
  }

  rtnl::Socket socket_;
};

}  // namespace

std::unique_ptr<IpHelper> MakeLinuxIpHelper() {
  // Without a routing socket there is no helper at all: the caller gets nullptr.
  auto socket = rtnl::Socket::Open();
  if (!socket) return nullptr;
  return std::make_unique<LinuxIpHelper>(std::move(*socket));
}

}  // namespace platform
