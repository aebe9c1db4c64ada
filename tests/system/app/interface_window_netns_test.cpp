// The main window's interface list and status over the real interface table
// and connection state of a private network namespace.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/inet.h"
#include "platform/iphelper.h"
#include "res/resource_ids.h"
#include "system/netns.h"
#include "unit/app/dialog_fixture.h"

namespace {

using netns_test::PrivateNetns;
using netns_test::SendUdp;

// std::stoull skips leading spaces and throws on a field that holds no digits, so a blank counter
// ends the test with an exception rather than a wrong number.
std::uint64_t Counter(const std::string& text) { return std::stoull(text); }

class InterfaceWindowNetnsTest : public DialogFixture {
 protected:
  void SetUp() override {
    std::string reason;
    if (!netns.Enter(reason)) GTEST_SKIP() << reason;
    // Opened inside the namespace, so they read its tables.
    realIpHelper = platform::MakeLinuxIpHelper();
    realInet = platform::MakeLinuxInet();
    ASSERT_TRUE(realIpHelper && realInet);
    // Held in optionals so the services are installed only once the real objects exist and only
    // when SetUp was not skipped; being declared after them, they are also removed first.
    ipHelperSlot.emplace(*realIpHelper);
    inetSlot.emplace(*realInet);
  }

  // A veth whose far end lives in the peer namespace, both ends addressed and up.
  void AddLinkToPeer(const std::string& name, const char* near, const char* far) {
    std::string failed;
    ASSERT_TRUE(netns.LinkToPeer(name, name + "p", near, far, failed)) << failed;
  }

  std::vector<std::string> ListItems() {
    std::vector<std::string> items;
    // The combo's texts in display order, one for each entry.
    for (int i = 0; i < dialog->interfaceList.GetCount(); ++i) items.push_back(dialog->interfaceList.GetLBText(i));
    return items;
  }
  int EntryOf(const std::string& item) {
    const auto items = ListItems();
    const auto it = std::find(items.begin(), items.end(), item);
    // The index of the first exact match, or -1 when the text is absent.
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
  }
  // Fires the status timer right away instead of waiting for it.
  void Tick() { platform::headless::HeadlessBackend::FireTimer(*dialog, kStatusTimer); }

  PrivateNetns netns;
  std::unique_ptr<platform::IpHelper> realIpHelper;
  std::unique_ptr<platform::Inet> realInet;
  std::optional<platform::ScopedService<platform::IpHelper>> ipHelperSlot;
  std::optional<platform::ScopedService<platform::Inet>> inetSlot;
};

TEST_F(InterfaceWindowNetnsTest, ListShowsTheInterfacesWorthShowing) {
  struct Tap {
    const char* name;
    const char* alias;  // null for none
    bool up;
  };
  const Tap taps[] = {
      {"brvt0", "WAN Miniport (PPTP)", true},
      {"brvt1", "isatap.{5F1E2A90-77B3-4C1D}", true},
      {"brvt2", nullptr, true},
      {"brvt3", "wan miniport", false},
      {"brvt4", "My WAN link to the Loopback-free world", true},
  };
  for (const Tap& t : taps) {
    ASSERT_TRUE(PrivateNetns::Run(std::string("ip tuntap add dev ") + t.name + " mode tap"));
    // Fixing the speed at 100 Mb/s makes the shown figure known: 100,000,000 / 1,048,576 ≈ 95.4,
    // shown as 95.
    ASSERT_TRUE(PrivateNetns::Run(std::string("ethtool -s ") + t.name + " speed 100 duplex full autoneg off"));
    if (t.alias) {
      ASSERT_TRUE(PrivateNetns::Run(std::string("ip link set dev ") + t.name + " alias '" + t.alias + "'"));
    }
    if (t.up) {
      ASSERT_TRUE(PrivateNetns::Run(std::string("ip link set ") + t.name + " up"));
    }
  }
  AddLinkToPeer("brvv0", "10.92.0.1", "10.92.0.2");
  Start();
  const std::vector<std::string> expected = {
      " brvt2 95 Mb",          // 100 Mb/s in units of 2^20 bits/s
      " wan miniport 0 Mb",    // lower case is kept; down, so no speed
      " brvv0 4095 Mb",        // 10 Gb/s, saturated
  };
  EXPECT_EQ(ListItems(), expected) << "loopback, \" WAN \", \" isatap.\" and any \"Loopback\" are left out";
  // The first kept entry is selected when the window starts.
  EXPECT_EQ(dialog->interfaceList.GetCurSel(), 0);
}

TEST_F(InterfaceWindowNetnsTest, StatusFollowsTheDefaultRouteAndTheLinkKind) {
  AddLinkToPeer("brvv0", "10.92.0.1", "10.92.0.2");
  Start();
  Tick();
  // With no default route the status reads N/A and the type field stays empty.
  EXPECT_EQ(Text(res::kStatusField), "N/A");
  EXPECT_EQ(Text(res::kTypeField), "");

  ASSERT_TRUE(PrivateNetns::Run("ip route add default via 10.92.0.2"));
  Tick();
  EXPECT_EQ(Text(res::kStatusField), " Connected");
  EXPECT_NE(Text(res::kTypeField).find(" LAN "), std::string::npos);

  ASSERT_TRUE(PrivateNetns::Run("ip route del default"));
  Tick();
  EXPECT_EQ(Text(res::kStatusField), "N/A");
  EXPECT_NE(Text(res::kTypeField).find(" LAN "), std::string::npos) << "the last words are kept";

  // The PPP-type tun disappears when `ppp` goes out of scope at the end of the test.
  netns_test::PppTun ppp("brvppp0");
  ASSERT_TRUE(ppp.Ok());
  ASSERT_TRUE(PrivateNetns::Run("ip link set brvppp0 up"));
  ASSERT_TRUE(PrivateNetns::Run("ip addr add 10.77.0.2 peer 10.77.0.1 dev brvppp0"));
  ASSERT_TRUE(PrivateNetns::Run("ip route add default dev brvppp0"));
  Tick();
  EXPECT_EQ(Text(res::kStatusField), " Connected");
  // Over the PPP link the type must change from LAN to Modem.
  EXPECT_EQ(Text(res::kTypeField).find(" LAN "), std::string::npos);
  EXPECT_NE(Text(res::kTypeField).find(" Modem "), std::string::npos);
}

TEST_F(InterfaceWindowNetnsTest, CountersFollowTrafficOfTheSelectedInterface) {
  AddLinkToPeer("brvv0", "10.92.0.1", "10.92.0.2");
  AddLinkToPeer("brvv1", "10.93.0.1", "10.93.0.2");
  Start();
  // 10 Gb/s saturates to 4095, so each veth is found by its name plus that figure.
  const int entry = EntryOf(" brvv1 4095 Mb");
  ASSERT_GE(entry, 0);
  Host().SelectComboItem(res::kInterfaceList, entry);
  Tick();
  const std::uint64_t sentBefore = Counter(Text(res::kBytesSentField));

  SendUdp("10.93.0.1", "10.93.0.2", 300, 1000);
  SendUdp("10.92.0.1", "10.92.0.2", 50, 1000);  // on the other interface: not counted here
  Tick();
  const std::uint64_t sent = Counter(Text(res::kBytesSentField)) - sentBefore;
  // 300 datagrams of 1000 bytes are at least 300,000 bytes; with UDP, IP and Ethernet headers each
  // one is 1042 bytes, 312,600 in all, under the 340,000 bound.
  EXPECT_GE(sent, 300u * 1000u);
  EXPECT_LT(sent, 340u * 1000u);
}

TEST_F(InterfaceWindowNetnsTest, InterfaceChurnWhileTheStatusTimerRuns) {
  AddLinkToPeer("brvlow", "10.94.0.1", "10.94.0.2");  // below the selected one in the table
  AddLinkToPeer("brvsel", "10.95.0.1", "10.95.0.2");
  SendUdp("10.95.0.1", "10.95.0.2", 100, 1000);
  Start();
  const int entry = EntryOf(" brvsel 4095 Mb");
  ASSERT_GE(entry, 0);
  Host().SelectComboItem(res::kInterfaceList, entry);
  // The system interface index behind the selected list entry; it must stay the same while the
  // interfaces below it change.
  const std::uint32_t selectedIndex = dialog->interfaceOfEntry[static_cast<std::size_t>(entry)];
  const auto itemsBefore = ListItems();

  // One batch removes the interface below the selected one, then adds and
  // deletes a veth pair 1000 times, while this thread keeps ticking.
  const auto batch = std::filesystem::temp_directory_path() / ("brv-churn-" + std::to_string(::getpid()));
  {
    std::ofstream out(batch);
    out << "link del brvlow\n";
    for (int i = 0; i < 1000; ++i) out << "link add brvchurn type veth peer name brvchurnp\nlink del brvchurn\n";
  }
  // The child runs `ip -batch`; _exit(127) stops it from returning into the test if exec fails.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execlp("ip", "ip", "-batch", batch.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int ticks = 0;
  int status = 0;
  // Polls the child without blocking; each pass moves the fake clock on by one second and checks
  // the selected row still reads the same interface.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    backend.AdvanceTime(1000);
    ++ticks;
    ASSERT_EQ(dialog->ReadSelectedRow().index, selectedIndex);
  }
  std::filesystem::remove(batch);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(ticks, 0);

  SendUdp("10.95.0.1", "10.95.0.2", 10, 1000);
  // The link may send a few packets of its own (IPv6 neighbour discovery)
  // at any time, so the shown figure is held between two direct reads.
  platform::IfRow before;
  platform::IfRow after;
  ASSERT_TRUE(realIpHelper->GetIfEntry(selectedIndex, before));
  Tick();
  ASSERT_TRUE(realIpHelper->GetIfEntry(selectedIndex, after));
  EXPECT_GE(Counter(Text(res::kBytesSentField)), before.outOctets);
  EXPECT_LE(Counter(Text(res::kBytesSentField)), after.outOctets);
  // 100 + 10 datagrams of 1000 bytes each give at least 110,000 bytes.
  EXPECT_GE(before.outOctets, 110u * 1000u);
  EXPECT_EQ(ListItems(), itemsBefore) << "the list is built once";
  EXPECT_EQ(dialog->networkIndex, entry);
}

}  // namespace
