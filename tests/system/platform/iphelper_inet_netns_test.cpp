// The interface table, the address table and the connection state against
// real kernel objects in a private network namespace.
#include <sys/stat.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "platform/inet.h"
#include "platform/iphelper.h"
#include "system/netns.h"

namespace {

using netns_test::PrivateNetns;
using netns_test::SendUdp;

// Returns the address as inet_pton stores it in in_addr, in network byte order. The return of
// inet_pton is not checked, so only well-formed literals belong here.
std::uint32_t Ip(const char* text) {
  in_addr a{};
  ::inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

// The proxy variables cleared for the life of a test and put back after.
class ClearProxyEnvironment {
 public:
  // Saves each proxy variable that has a value before unsetting it, so only those get put back.
  // XDG_CONFIG_HOME is pointed at a folder that does not exist, so no desktop proxy settings file
  // is found.
  ClearProxyEnvironment() {
    for (const char* name : kNames) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
      ::unsetenv(name);
    }
    if (const char* value = std::getenv("XDG_CONFIG_HOME")) saved_["XDG_CONFIG_HOME"] = value;
    ::setenv("XDG_CONFIG_HOME", "/nonexistent-brivanta-config", 1);
  }
  // Unsets every name first, then restores only the saved ones. A variable a test set that was
  // unset before ends unset, and one that had a value gets that value back.
  ~ClearProxyEnvironment() {
    for (const char* name : kNames) ::unsetenv(name);
    ::unsetenv("XDG_CONFIG_HOME");
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy",
                                           "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
  std::map<std::string, std::string> saved_;
};

class IpHelperNetnsTest : public ::testing::Test {
 protected:
  // Skips the whole test when the namespace cannot be entered. The helpers are made only once the
  // namespace is entered.
  void SetUp() override {
    std::string reason;
    if (!netns.Enter(reason)) GTEST_SKIP() << reason;
    ipHelper = platform::MakeLinuxIpHelper();
    inet = platform::MakeLinuxInet();
    ASSERT_TRUE(ipHelper && inet);
  }

  // A veth whose far end lives in the peer namespace, both ends addressed and up.
  void AddLinkToPeer(const std::string& name, const char* near, const char* far) {
    std::string failed;
    // The far end is named after the near one with a trailing p (brvv0 and brvv0p). The peer-side
    // commands in the connection test rely on that name.
    ASSERT_TRUE(netns.LinkToPeer(name, name + "p", near, far, failed)) << failed;
  }

  // Reads the whole table on every call, so the counters are current. Returns the first row with a
  // matching description, and nullopt both when the table cannot be read and when no row matches.
  std::optional<platform::IfRow> RowNamed(const std::string& description) {
    std::vector<platform::IfRow> table;
    if (!ipHelper->GetIfTable(table)) return std::nullopt;
    for (const auto& row : table)
      if (row.description == description) return row;
    return std::nullopt;
  }

  bool Connected(platform::ConnectionFlags& flags) { return inet->GetConnectedState(flags); }

  PrivateNetns netns;
  std::unique_ptr<platform::IpHelper> ipHelper;
  std::unique_ptr<platform::Inet> inet;
};

TEST_F(IpHelperNetnsTest, TableDescribesEachInterfaceSortedByIndex) {
  ASSERT_TRUE(PrivateNetns::Run("ip tuntap add dev brvtap0 mode tap"));
  ASSERT_TRUE(PrivateNetns::Run("ip link set dev brvtap0 alias 'WAN Miniport (PPTP)'"));
  ASSERT_TRUE(PrivateNetns::Run("ethtool -s brvtap0 speed 100 duplex full autoneg off"));
  ASSERT_TRUE(PrivateNetns::Run("ip link set brvtap0 up"));
  ASSERT_TRUE(PrivateNetns::Run("ip tuntap add dev brvtap1 mode tap"));
  ASSERT_TRUE(PrivateNetns::Run("ip link set dev brvtap1 alias 'Verbindung \u2013 B\u00fcro'"));
  ASSERT_TRUE(PrivateNetns::Run("ethtool -s brvtap1 speed 100 duplex full autoneg off"));  // left down
  AddLinkToPeer("brvv0", "10.91.0.1", "10.91.0.2");
  ASSERT_TRUE(PrivateNetns::Run("ip link add brvv1 type veth peer name brvv1p"));  // down

  std::vector<platform::IfRow> table;
  ASSERT_TRUE(ipHelper->GetIfTable(table));
  // The six rows are lo, brvtap0, brvtap1, brvv0, brvv1 and brvv1p. brvv0p lives in the peer
  // namespace and is not listed.
  ASSERT_EQ(table.size(), 6u);  // lo, two taps, brvv0, brvv1 and its peer
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](auto& a, auto& b) { return a.index < b.index; }));

  struct Expected {
    const char* description;
    std::uint32_t speed;
  };
  // Speeds are in bits per second, so 100 Mb/s is 100'000'000. A veth reports 10 Gb/s, which is
  // 10'000'000'000 and above 2^32-1, so it is capped at 4'294'967'295.
  const Expected expected[] = {
      {"WAN Miniport (PPTP)", 100'000'000},                // alias; speed set through the driver
      {"Verbindung \u2013 B\u00fcro", 0},                 // alias kept as written; down: no speed
      {"brvv0", 4'294'967'295u},                           // 10 Gb/s saturates the 32-bit field
      {"brvv1", 0},                                        // down
  };
  for (const Expected& e : expected) {
    const auto row = RowNamed(e.description);
    ASSERT_TRUE(row) << e.description;
    EXPECT_EQ(row->speed, e.speed) << e.description;
  }
  // Loopback is expected at index 1, and its description must mention Loopback rather than lo.
  const auto loopback = std::find_if(table.begin(), table.end(), [](auto& r) { return r.index == 1; });
  ASSERT_NE(loopback, table.end());
  EXPECT_NE(loopback->description.find("Loopback"), std::string::npos) << loopback->description;
  EXPECT_EQ(loopback->speed, 0u);
}

TEST_F(IpHelperNetnsTest, CountersFollowRealTraffic) {
  AddLinkToPeer("brvv0", "10.91.0.1", "10.91.0.2");
  const auto start = RowNamed("brvv0");
  ASSERT_TRUE(start);
  SendUdp("10.91.0.1", "10.91.0.2", 200, 1000);

  // The datagrams wait for the peer's address to be resolved before they
  // leave; on a loaded machine that can take a moment.
  platform::IfRow entry;
  // Polls every 10 ms for up to 5 s. The comma expression sleeps and then yields true, and it is
  // reached only when too few octets have gone out and time remains. The loop ends on the first
  // reading that reaches the floor, and entry keeps the last reading.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    ASSERT_TRUE(ipHelper->GetIfEntry(start->index, entry));
  } while (entry.outOctets - start->outOctets < 200u * 1000u && std::chrono::steady_clock::now() < deadline &&
           (std::this_thread::sleep_for(std::chrono::milliseconds(10)), true));
  EXPECT_EQ(entry.description, "brvv0");
  // The floor of 200 × 1000 = 200 000 octets comes from the count and size passed to SendUdp.
  EXPECT_GE(entry.outOctets - start->outOctets, 200u * 1000u);
  EXPECT_LT(entry.inOctets - start->inOctets, 200u * 1000u);  // replies are small ICMP errors at most

  const auto fromTable = RowNamed("brvv0");
  ASSERT_TRUE(fromTable);
  // No traffic is sent between the two reads, so the table and the single entry must agree on the
  // counter.
  EXPECT_EQ(fromTable->outOctets, entry.outOctets);

  // The counters alone: the same figures, the driver not asked for a speed.
  platform::IfRow counters;
  // GetIfCounters fills the same counters but leaves speed at 0, while GetIfEntry asks the driver
  // and gets a nonzero speed.
  ASSERT_TRUE(ipHelper->GetIfCounters(start->index, counters));
  EXPECT_EQ(counters.description, "brvv0");
  EXPECT_EQ(counters.outOctets, entry.outOctets);
  EXPECT_GT(entry.speed, 0u);
  EXPECT_EQ(counters.speed, 0u);
}

TEST_F(IpHelperNetnsTest, RemovedInterfaceIsNoLongerFoundByIndex) {
  AddLinkToPeer("brvv0", "10.91.0.1", "10.91.0.2");
  const auto row = RowNamed("brvv0");
  ASSERT_TRUE(row);
  ASSERT_TRUE(PrivateNetns::Run("ip link del brvv0"));
  platform::IfRow entry;
  // Once the link is deleted its old index is no longer found. Index 0 never names an interface,
  // and the counters lookup fails the same way.
  EXPECT_FALSE(ipHelper->GetIfEntry(row->index, entry));
  EXPECT_FALSE(ipHelper->GetIfEntry(0, entry));
  EXPECT_FALSE(ipHelper->GetIfCounters(row->index, entry));
}

TEST_F(IpHelperNetnsTest, AddressTableHoldsOurOwnAddressesWithTheirMasks) {
  AddLinkToPeer("brvv0", "10.91.0.1", "10.91.0.2");
  netns_test::PppTun ppp("brvppp0");
  ASSERT_TRUE(ppp.Ok());
  ASSERT_TRUE(PrivateNetns::Run("ip link set brvppp0 up"));
  ASSERT_TRUE(PrivateNetns::Run("ip addr add 10.77.0.2 peer 10.77.0.1 dev brvppp0"));

  std::vector<platform::IpAddrRow> table;
  ASSERT_TRUE(ipHelper->GetIpAddrTable(table));
  const auto has = [&](const char* addr, const char* mask) {
    return std::any_of(table.begin(), table.end(), [&](auto& r) { return r.addr == Ip(addr) && r.mask == Ip(mask); });
  };
  EXPECT_TRUE(has("127.0.0.1", "255.0.0.0"));
  EXPECT_TRUE(has("10.91.0.1", "255.255.255.0"));
  // A point-to-point address given with a peer is listed with a /32 mask, and only the local side
  // appears.
  EXPECT_TRUE(has("10.77.0.2", "255.255.255.255"));  // ours, not the peer's
  EXPECT_FALSE(has("10.77.0.1", "255.255.255.255"));
  EXPECT_FALSE(has("10.91.0.2", "255.255.255.0"));   // the far end's lives elsewhere
  // Exactly three rows: lo, brvv0's near address and the PPP local address.
  EXPECT_EQ(table.size(), 3u);
}

TEST_F(IpHelperNetnsTest, ConnectedOnlyWithADefaultRouteOverALinkThatCarriesTraffic) {
  ClearProxyEnvironment noProxy;
  platform::ConnectionFlags flags;
  EXPECT_FALSE(Connected(flags));
  EXPECT_FALSE(flags.lan || flags.modem || flags.proxy);

  AddLinkToPeer("brvv0", "10.91.0.1", "10.91.0.2");
  // The link is up, addressed and has carrier, yet with no default route the state is still not
  // connected.
  EXPECT_FALSE(Connected(flags)) << "an address alone is no way out";

  ASSERT_TRUE(PrivateNetns::Run("ip route add default via 10.91.0.2"));
  EXPECT_TRUE(Connected(flags));
  EXPECT_TRUE(flags.lan);
  EXPECT_FALSE(flags.modem);

  // The far end goes down: the route stays, the carrier does not.
  ASSERT_TRUE(netns.RunInPeer("ip link set brvv0p down"));
  EXPECT_FALSE(Connected(flags));
  ASSERT_TRUE(netns.RunInPeer("ip link set brvv0p up"));
  EXPECT_TRUE(Connected(flags));

  ASSERT_TRUE(PrivateNetns::Run("ip route del default"));
  EXPECT_FALSE(Connected(flags));

  // With no IPv4 default left, an IPv6 default over the same link is enough to count as connected.
  ASSERT_TRUE(PrivateNetns::Run("ip -6 route add default dev brvv0"));
  EXPECT_TRUE(Connected(flags)) << "an IPv6 default route is a way out too";
  EXPECT_TRUE(flags.lan);
}

TEST_F(IpHelperNetnsTest, PppLinkIsAModem) {
  ClearProxyEnvironment noProxy;
  netns_test::PppTun ppp("brvppp0");
  ASSERT_TRUE(ppp.Ok());
  ASSERT_TRUE(PrivateNetns::Run("ip link set brvppp0 up"));
  ASSERT_TRUE(PrivateNetns::Run("ip addr add 10.77.0.2 peer 10.77.0.1 dev brvppp0"));
  ASSERT_TRUE(PrivateNetns::Run("ip route add default dev brvppp0"));
  platform::ConnectionFlags flags;
  EXPECT_TRUE(Connected(flags));
  EXPECT_TRUE(flags.modem);
  // A default route over a PPP link sets modem, not lan.
  EXPECT_FALSE(flags.lan);
}

TEST_F(IpHelperNetnsTest, ProxyFromTheEnvironmentOrTheDesktop) {
  ClearProxyEnvironment noProxy;
  platform::ConnectionFlags flags;
  Connected(flags);
  EXPECT_FALSE(flags.proxy);
  for (const char* name : {"http_proxy", "HTTPS_PROXY", "all_proxy"}) {
    ::setenv(name, "http://127.0.0.1:3128", 1);
    Connected(flags);
    EXPECT_TRUE(flags.proxy) << name;
    ::unsetenv(name);
  }
  ::setenv("https_proxy", "", 1);
  Connected(flags);
  EXPECT_FALSE(flags.proxy) << "an empty variable names no proxy";

  const auto folder = std::filesystem::temp_directory_path() / ("brv-proxy-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  // Only a nonzero ProxyType inside [Proxy Settings] counts. A ProxyType under another section is
  // ignored, and spaces around the key and the value are trimmed.
  const std::pair<const char*, bool> settings[] = {
      {"[Proxy Settings]\nProxyType=1\nhttpProxy=http://proxy 8080\n", true},
      {"[Proxy Settings]\nProxyType=0\n", false},
      {"[Other]\nProxyType=1\n[Proxy Settings]\nNoProxyFor=\n", false},
      {"[Proxy Settings]\n ProxyType = 2 \n", true},
  };
  for (auto [text, expected] : settings) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before Connected reads it.
    std::ofstream(folder / "kioslaverc") << text;
    Connected(flags);
    EXPECT_EQ(flags.proxy, expected) << text;
  }
  // Read at every status tick: a FIFO in its place must not stop the window.
  std::filesystem::remove(folder / "kioslaverc");
  // Opening a FIFO for reading blocks while it has no writer. Connected returning at all shows the
  // reader does not open it that way.
  ASSERT_EQ(::mkfifo((folder / "kioslaverc").c_str(), 0600), 0);
  Connected(flags);
  EXPECT_FALSE(flags.proxy) << "a FIFO is no settings file";
  std::filesystem::remove_all(folder);
}

}  // namespace
