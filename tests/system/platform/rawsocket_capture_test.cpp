// The Linux receive-all capture against real interfaces in private network
// namespaces, with the real capture helper: what it counts, what it leaves
// out, how it fails, how it is woken, and that this process never holds the
// packet socket.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <sstream>
#include <sys/types.h>
#include <unistd.h>
#include <vector>
#include <set>
#include <string>
#include <thread>

#include "platform/rawsocket.h"
#include "system/netns.h"
#include "system/process_probe.h"

namespace {

using namespace std::chrono_literals;
using platform::ReceiveResult;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 9123;

// Built once on first use and shared by every test in the process. The helper's path comes from
// the build macro BRV_CAPTURE_HELPER.
platform::RawSocketFactory& Factory() {
  static auto factory = platform::MakeLinuxRawSocketFactory(BRV_CAPTURE_HELPER);
  return *factory;
}

// Bind and ReceiveAll return an error code that is false on success. A failure is recorded but the
// socket is still returned. Null comes back only when Create fails, and callers assert on that.
std::unique_ptr<platform::RawSocket> OpenBound(const char* address) {
  std::error_code error;
  auto socket = Factory().Create(error);
  if (!socket) {
    ADD_FAILURE() << "create: " << error.message();
    return nullptr;
  }
  EXPECT_FALSE(socket->Bind(address)) << address;
  EXPECT_FALSE(socket->ReceiveAll());
  return socket;
}

// Checks done every 5 ms. Returns true as soon as it holds, and false once the deadline has passed
// without it.
template <class Predicate>
bool Eventually(Predicate done, std::chrono::milliseconds limit = 3000ms) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Waits until the helper has counted `count` packets, then a little longer
// so that any extra copy would be counted too.
platform::CaptureStatistics AwaitReceived(platform::RawSocket& socket, std::uint64_t count) {
  // The result of Eventually is ignored on purpose. The final read after the extra 60 ms lets
  // callers' exact checks catch too many packets as well as too few.
  Eventually([&] { return socket.Statistics().received >= count; });
  std::this_thread::sleep_for(60ms);
  return socket.Statistics();
}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    // Each test gets a fresh veth pair between two namespaces, or is skipped with the reason when
    // one cannot be made.
    if (!netns_.Create(reason)) GTEST_SKIP() << reason;
  }
  netns_test::VethPair netns_;
};

TEST_F(CaptureTest, ReceivesEveryIpv4PacketOfTheInterfaceInBothDirections) {
  auto socket = OpenBound(netns_test::kNearAddress);
  ASSERT_TRUE(socket);
  netns_test::UdpEndpoint nearEnd(netns_test::kNearAddress, kPort);
  // The far endpoint is opened inside the far namespace. The thread then returns to the near one,
  // where the capture and the near endpoint live.
  netns_.EnterFar();
  netns_test::UdpEndpoint farEnd(netns_test::kFarAddress, kPort);
  netns_.EnterNear();

  constexpr std::size_t kPayload = 32;
  EXPECT_EQ(nearEnd.SendTo(netns_test::kFarAddress, kPort, 200, kPayload), 200);
  EXPECT_EQ(farEnd.SendTo(netns_test::kNearAddress, kPort, 150, kPayload), 150);
  // ARP and IPv6 neighbour traffic also crosses the link; only IPv4 counts.
  const platform::CaptureStatistics stats = AwaitReceived(*socket, 350);
  EXPECT_EQ(stats.received, 350u);
  // Each packet is a 20-byte IPv4 header, an 8-byte UDP header and 32 bytes of payload: 60 bytes,
  // or 21 000 in all. The link-layer header is not counted.
  EXPECT_EQ(stats.bytes, 350u * (20 + 8 + kPayload)) << "each packet from its IPv4 header on";
  EXPECT_EQ(stats.kernelPackets, 350u);
  EXPECT_EQ(stats.kernelDrops, 0u);
}

TEST_F(CaptureTest, LoopbackPacketsAreReceivedOnceAndOnlyIpv4) {
  auto socket = OpenBound("127.0.0.1");
  ASSERT_TRUE(socket);
  netns_test::UdpEndpoint v4("127.0.0.1", kPort);
  netns_test::UdpEndpoint v6("::1", kPort, AF_INET6);

  EXPECT_EQ(v4.SendTo("127.0.0.1", kPort, 100), 100);
  EXPECT_EQ(v6.SendTo("::1", kPort, 100), 100);
  // Only the 100 IPv4 datagrams count; the 100 sent over ::1 must not.
  EXPECT_EQ(AwaitReceived(*socket, 100).received, 100u)
      << "each loopback packet passes lo twice; one copy must be dropped, and no IPv6";
}

TEST_F(CaptureTest, PacketsAreCutTo1600Bytes) {
  struct Case {
    std::size_t datagram;
    std::size_t kept;
  };
  // Loopback carries 64 KiB datagrams unfragmented; the capture keeps at
  // most 1600 bytes of each.
  for (const Case c : {Case{4000, 1600}, Case{100, 128}, Case{1572, 1600}, Case{8000, 1600}}) {
    SCOPED_TRACE(testing::Message() << "datagram " << c.datagram);
    auto socket = OpenBound("127.0.0.1");
    ASSERT_TRUE(socket);
    netns_test::UdpEndpoint v4("127.0.0.1", kPort);
    EXPECT_EQ(v4.SendTo("127.0.0.1", kPort, 3, c.datagram), 3);
    const platform::CaptureStatistics stats = AwaitReceived(*socket, 3);
    EXPECT_EQ(stats.received, 3u);
    EXPECT_EQ(stats.bytes, 3 * c.kept);
  }
}

TEST_F(CaptureTest, BindFailsForAnAddressNoInterfaceHere) {
  // 10.213.0.2 exists, but in the other namespace.
  for (const char* address : {"10.213.0.9", "10.213.0.2", "0.0.0.0", "", "not an address", "127.0.0.1x"}) {
    SCOPED_TRACE(address);
    std::error_code error;
    auto socket = Factory().Create(error);
    ASSERT_TRUE(socket) << error.message();
    // Every one of these is refused with the same error. ReceiveAll then returns an error, because
    // the socket is still unbound.
    EXPECT_EQ(socket->Bind(address), std::errc::address_not_available);
    EXPECT_TRUE(socket->ReceiveAll()) << "receive-all needs a bound socket";
  }
}

TEST_F(CaptureTest, WakeEndsAWaitAndIsNotLostWhenEarly) {
  auto socket = OpenBound(netns_test::kNearAddress);
  ASSERT_TRUE(socket);
  std::array<std::byte, 1600> buffer;
  std::size_t length = 0;

  socket->Wake();  // before anyone waits
  // A wake sent before anyone waits is kept, so the next Receive returns kWoken at once.
  EXPECT_EQ(socket->Receive(buffer, length), ReceiveResult::kWoken);

  std::atomic<ReceiveResult> result{ReceiveResult::kPacket};
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    result = socket->Receive(buffer, length);
    returned = true;
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(returned) << "nothing wakes the waiter on the quiet link";
  socket->Wake();
  // A lost wake-up would hang here; the bound only keeps the test finite.
  EXPECT_TRUE(Eventually([&] { return returned.load(); }, 2000ms));
  waiter.join();
  EXPECT_EQ(result.load(), ReceiveResult::kWoken);
}

// The capture's helper process, found among this process's children.
std::vector<pid_t> Children() {
  std::vector<pid_t> pids;
  std::ifstream list("/proc/self/task/" + std::to_string(::gettid()) + "/children");
  for (pid_t pid; list >> pid;) pids.push_back(pid);
  return pids;
}

TEST_F(CaptureTest, TheHelperGoingAwayIsAReceiveError) {
  struct Case {
    const char* name;
    std::function<void(pid_t)> end;
  };
  const std::vector<Case> cases = {
      {"interface down",
       [](pid_t) {
         ASSERT_TRUE(netns_test::VethPair::Run(std::string("ip link set ") + netns_test::kNearInterface + " down"));
       }},
      {"helper killed", [](pid_t helper) { ::kill(helper, SIGKILL); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Brought up at the start of every case, because the first case leaves the interface down.
    ASSERT_TRUE(netns_test::VethPair::Run(std::string("ip link set ") + netns_test::kNearInterface + " up"));
    auto socket = OpenBound(netns_test::kNearAddress);
    ASSERT_TRUE(socket);
    const std::vector<pid_t> helpers = Children();
    ASSERT_EQ(helpers.size(), 1u);
    std::atomic<ReceiveResult> result{ReceiveResult::kPacket};
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
      std::array<std::byte, 1600> buffer;
      std::size_t length = 0;
      result = socket->Receive(buffer, length);
      returned = true;
    });
    c.end(helpers[0]);
    // The waiter leaves by itself with an error, not by a wake-up.
    EXPECT_TRUE(Eventually([&] { return returned.load(); }, 3000ms));
    // If the waiter never returned, a wake-up lets join finish; the test has already failed by
    // then.
    if (!returned) socket->Wake();
    waiter.join();
    EXPECT_EQ(result.load(), ReceiveResult::kError);
    socket.reset();
    // Dropping the socket must also reap the helper, leaving no child behind.
    EXPECT_TRUE(Children().empty()) << "the helper is reaped with its socket";
  }
}

// The descriptors this process has open, by number (without the one the
// listing itself used).
std::set<int> OpenDescriptors() {
  std::set<int> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    fds.insert(std::stoi(entry.path().filename().string()));
  }
  std::erase_if(fds, [](int fd) { return !std::filesystem::exists("/proc/self/fdinfo/" + std::to_string(fd)); });
  return fds;
}

// The flags field of fdinfo is octal, and the O_CLOEXEC bit is tested in it. Returns false when no
// flags line is found.
bool CloseOnExec(int fd) {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
  std::string key;
  while (info >> key) {
    if (key == "flags:") {
      std::string octal;
      info >> octal;
      return (std::stoul(octal, nullptr, 8) & O_CLOEXEC) != 0;
    }
  }
  return false;
}

// The inode numbers of the packet sockets open on this machine.
std::set<std::string> PacketSocketInodes() {
  std::set<std::string> inodes;
  std::ifstream table("/proc/net/packet");
  std::string line;
  std::getline(table, line);  // header
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 9 && fields >> field; ++i) {
    }
    if (fields) inodes.insert(field);
  }
  return inodes;
}

TEST_F(CaptureTest, ThisProcessHoldsNoPacketSocketAndClosingFreesAllAndReaps) {
  const std::set<int> before = OpenDescriptors();
  {
    auto socket = OpenBound(netns_test::kNearAddress);
    ASSERT_TRUE(socket);
    EXPECT_EQ(PacketSocketInodes().size(), 1u) << "the helper's socket";
    std::vector<int> added;
    for (int fd : OpenDescriptors()) {
      if (!before.count(fd)) added.push_back(fd);
    }
    EXPECT_FALSE(added.empty());
    for (int fd : added) {
      EXPECT_TRUE(CloseOnExec(fd)) << "descriptor " << fd;
      // A socket descriptor links to socket:[inode]. None of the descriptors added here may be one
      // of the packet sockets listed.
      const std::string target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
      for (const std::string& inode : PacketSocketInodes()) {
        EXPECT_NE(target, "socket:[" + inode + "]") << "descriptor " << fd << " is the packet socket";
      }
    }
    EXPECT_EQ(Children().size(), 1u);
  }
  // Once the socket is gone, the descriptor set is back to exactly what it was before.
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_TRUE(Children().empty()) << "no helper, no zombie";
  EXPECT_TRUE(PacketSocketInodes().empty());
}

TEST_F(CaptureTest, StoppingEndsTheHelperPromptlyAndItsLastCountsRemain) {
  auto socket = OpenBound("127.0.0.1");
  ASSERT_TRUE(socket);
  netns_test::UdpEndpoint v4("127.0.0.1", kPort);
  EXPECT_EQ(v4.SendTo("127.0.0.1", kPort, 10), 10);
  AwaitReceived(*socket, 10);
  // Closing the pipe ends the helper: its socket's close waits for the
  // kernel (tens of ms); a generous bound still catches a helper that only
  // ends when killed at the stop deadline.
  const auto start = Clock::now();
  socket.reset();
  // The 1000 ms bound leaves room for the kernel's slow socket close, while still catching a
  // helper that lives until it is killed at the stop deadline.
  EXPECT_LT(Clock::now() - start, 1000ms);
  EXPECT_TRUE(Children().empty());
}

TEST(CapturePermission, WithoutNetRawReceiveAllFailsWithPermissionDenied) {
  // In the child that runs without CAP_NET_RAW, the socket is created and bound, and only
  // ReceiveAll fails. The parent needs root and only checks that the child run passes.
  if (captest::InChildWithoutNetRaw()) {
    std::error_code error;
    auto socket = Factory().Create(error);
    ASSERT_TRUE(socket) << error.message();
    EXPECT_FALSE(socket->Bind("127.0.0.1"));
    EXPECT_EQ(socket->ReceiveAll(), std::errc::operation_not_permitted);
    std::array<std::byte, 1600> buffer;
    std::size_t length = 0;
    // The helper ends when it is refused, so a later Receive reports an error instead of waiting.
    EXPECT_EQ(socket->Receive(buffer, length), ReceiveResult::kError) << "the refused helper has ended";
    return;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop a capability from";
  EXPECT_TRUE(captest::PassesWithoutNetRaw("CapturePermission.WithoutNetRawReceiveAllFailsWithPermissionDenied"));
}

TEST(CapturePermission, AMissingHelperFailsAtReceiveAll) {
  auto factory = platform::MakeLinuxRawSocketFactory("/nonexistent/brivanta-capture");
  std::error_code error;
  auto socket = factory->Create(error);
  ASSERT_TRUE(socket);
  EXPECT_FALSE(socket->Bind("127.0.0.1"));
  // Create and Bind succeed without the helper. The missing file shows only when ReceiveAll starts
  // it.
  EXPECT_EQ(socket->ReceiveAll(), std::errc::no_such_file_or_directory);
  std::array<std::byte, 1600> buffer;
  std::size_t length = 0;
  EXPECT_EQ(socket->Receive(buffer, length), ReceiveResult::kError);
}

}  // namespace
