// The Linux receive-all capture against real interfaces in private network
// namespaces: what it receives, what it leaves out, how it fails and how it
// is woken.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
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

std::unique_ptr<platform::RawSocket> OpenBound(const char* address) {
  std::error_code error;
  auto socket = platform::LinuxRawSocketFactory().Create(error);
  if (!socket) {
    ADD_FAILURE() << "create: " << error.message();
    return nullptr;
  }
  EXPECT_FALSE(socket->Bind(address)) << address;
  EXPECT_FALSE(socket->ReceiveAll());
  return socket;
}

// Receives on its own thread until woken, checking that every packet starts
// with an IPv4 header and counting those of the expected total length.
class Receiver {
 public:
  Receiver(platform::RawSocket& socket, std::size_t bufferSize, std::size_t expectedLength)
      : socket_(socket), thread_([this, bufferSize, expectedLength] { Loop(bufferSize, expectedLength); }) {}
  ~Receiver() { Stop(); }

  ReceiveResult Stop() {
    if (thread_.joinable()) {
      socket_.Wake();
      thread_.join();
    }
    return last_;
  }
  int matching() const { return matching_.load(); }
  int notIpv4() const { return notIpv4_.load(); }
  std::size_t lastLength() const { return lastLength_.load(); }
  bool finished() const { return finished_.load(); }

  // Waits until `count` matching packets arrived, then a little longer so
  // that any extra copy would be seen too.
  void AwaitMatching(int count) {
    const auto deadline = Clock::now() + 3s;
    while (matching() < count && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(60ms);
  }

 private:
  void Loop(std::size_t bufferSize, std::size_t expectedLength) {
    std::array<std::byte, 8192> storage;
    const std::span<std::byte> buffer(storage.data(), bufferSize);
    std::size_t length = 0;
    for (;;) {
      last_ = socket_.Receive(buffer, length);
      if (last_ != ReceiveResult::kPacket) {
        finished_ = true;
        return;
      }
      lastLength_ = length;
      if (length < 20 || (std::to_integer<int>(buffer[0]) >> 4) != 4) ++notIpv4_;
      if (length == expectedLength) ++matching_;
    }
  }

  platform::RawSocket& socket_;
  ReceiveResult last_ = ReceiveResult::kPacket;
  std::atomic<int> matching_{0};
  std::atomic<int> notIpv4_{0};
  std::atomic<std::size_t> lastLength_{0};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!netns_.Create(reason)) GTEST_SKIP() << reason;
  }
  netns_test::VethPair netns_;
};

TEST_F(CaptureTest, ReceivesEveryIpv4PacketOfTheInterfaceInBothDirections) {
  auto socket = OpenBound(netns_test::kNearAddress);
  ASSERT_TRUE(socket);
  netns_test::UdpEndpoint nearEnd(netns_test::kNearAddress, kPort);
  netns_.EnterFar();
  netns_test::UdpEndpoint farEnd(netns_test::kFarAddress, kPort);
  netns_.EnterNear();

  constexpr std::size_t kPayload = 32;
  Receiver receiver(*socket, 1600, 20 + 8 + kPayload);
  EXPECT_EQ(nearEnd.SendTo(netns_test::kFarAddress, kPort, 200, kPayload), 200);
  EXPECT_EQ(farEnd.SendTo(netns_test::kNearAddress, kPort, 150, kPayload), 150);
  receiver.AwaitMatching(350);
  EXPECT_EQ(receiver.Stop(), ReceiveResult::kWoken);

  EXPECT_EQ(receiver.matching(), 350);
  EXPECT_EQ(receiver.notIpv4(), 0) << "ARP and IPv6 must be filtered out";
  const platform::CaptureStatistics stats = socket->Statistics();
  EXPECT_EQ(stats.received, 350u);
  EXPECT_EQ(stats.kernelDrops, 0u);
}

TEST_F(CaptureTest, LoopbackPacketsAreReceivedOnceAndOnlyIpv4) {
  auto socket = OpenBound("127.0.0.1");
  ASSERT_TRUE(socket);
  netns_test::UdpEndpoint v4("127.0.0.1", kPort);
  netns_test::UdpEndpoint v6("::1", kPort, AF_INET6);

  Receiver receiver(*socket, 1600, 20 + 8 + 32);
  EXPECT_EQ(v4.SendTo("127.0.0.1", kPort, 100), 100);
  EXPECT_EQ(v6.SendTo("::1", kPort, 100), 100);
  receiver.AwaitMatching(100);
  receiver.Stop();

  EXPECT_EQ(receiver.matching(), 100) << "each loopback packet passes lo twice; one copy must be dropped";
  EXPECT_EQ(receiver.notIpv4(), 0);
  EXPECT_EQ(socket->Statistics().received, 100u);
}

TEST_F(CaptureTest, PacketsAreCutToTheReceiverBuffer) {
  struct Case {
    std::size_t buffer;
    std::size_t datagram;
    std::size_t expected;
  };
  // Loopback carries 64 KiB datagrams unfragmented; the capture keeps at
  // most 1600 bytes of each, and never more than the buffer holds.
  for (const Case c : {Case{1600, 4000, 1600}, Case{1600, 100, 128}, Case{64, 1000, 64}, Case{8192, 8000, 1600}}) {
    SCOPED_TRACE(testing::Message() << "buffer " << c.buffer << ", datagram " << c.datagram);
    auto socket = OpenBound("127.0.0.1");
    ASSERT_TRUE(socket);
    netns_test::UdpEndpoint v4("127.0.0.1", kPort);
    Receiver receiver(*socket, c.buffer, c.expected);
    EXPECT_EQ(v4.SendTo("127.0.0.1", kPort, 3, c.datagram), 3);
    receiver.AwaitMatching(3);
    receiver.Stop();
    EXPECT_EQ(receiver.matching(), 3) << "last length " << receiver.lastLength();
  }
}

TEST_F(CaptureTest, BindFailsForAnAddressNoInterfaceHere) {
  // 10.213.0.2 exists, but in the other namespace.
  for (const char* address : {"10.213.0.9", "10.213.0.2", "0.0.0.0", "", "not an address", "127.0.0.1x"}) {
    SCOPED_TRACE(address);
    std::error_code error;
    auto socket = platform::LinuxRawSocketFactory().Create(error);
    ASSERT_TRUE(socket) << error.message();
    EXPECT_EQ(socket->Bind(address), std::errc::address_not_available);
    EXPECT_TRUE(socket->ReceiveAll()) << "receive-all needs a bound socket";
  }
}

TEST_F(CaptureTest, WakeEndsAWaitAtOnceAndIsNotLostWhenEarly) {
  auto socket = OpenBound(netns_test::kNearAddress);
  ASSERT_TRUE(socket);
  std::array<std::byte, 1600> buffer;
  std::size_t length = 0;

  socket->Wake();  // before anyone waits
  EXPECT_EQ(socket->Receive(buffer, length), ReceiveResult::kWoken);

  std::atomic<ReceiveResult> result{ReceiveResult::kPacket};
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    result = socket->Receive(buffer, length);
    returned = true;
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(returned) << "nothing arrives on the quiet link";
  const auto woken = Clock::now();
  socket->Wake();
  waiter.join();
  EXPECT_LT(Clock::now() - woken, 50ms);
  EXPECT_EQ(result.load(), ReceiveResult::kWoken);
}

TEST_F(CaptureTest, InterfaceGoingDownIsAReceiveError) {
  auto socket = OpenBound(netns_test::kNearAddress);
  ASSERT_TRUE(socket);
  Receiver receiver(*socket, 1600, 0);
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(netns_test::VethPair::Run(std::string("ip link set ") + netns_test::kNearInterface + " down"));
  // The receiver leaves by itself with an error, not by a wake-up.
  const auto deadline = Clock::now() + 2s;
  while (!receiver.finished() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(receiver.finished());
  EXPECT_EQ(receiver.Stop(), ReceiveResult::kError);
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

TEST_F(CaptureTest, ProgramsStartedLaterInheritNothingAndClosingFreesAll) {
  const std::set<int> before = OpenDescriptors();
  {
    auto socket = OpenBound(netns_test::kNearAddress);
    ASSERT_TRUE(socket);
    std::vector<int> added;
    for (int fd : OpenDescriptors()) {
      if (!before.count(fd)) added.push_back(fd);
    }
    EXPECT_FALSE(added.empty());
    for (int fd : added) EXPECT_TRUE(CloseOnExec(fd)) << "descriptor " << fd;
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(CapturePermission, CreationFailsWithPermissionDeniedWithoutNetRaw) {
  if (captest::InChildWithoutNetRaw()) {
    std::error_code error;
    EXPECT_EQ(platform::LinuxRawSocketFactory().Create(error), nullptr);
    EXPECT_EQ(error, std::errc::operation_not_permitted);
    return;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop a capability from";
  EXPECT_TRUE(captest::PassesWithoutNetRaw("CapturePermission.CreationFailsWithPermissionDeniedWithoutNetRaw"));
}

}  // namespace
