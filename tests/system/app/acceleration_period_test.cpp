// The acceleration mode's periods on the real capture, in private network
// namespaces: each switch-on has its own socket and worker, switch-off ends
// the worker at once and closes its socket once, failures end only the
// worker, and nothing is left behind after many cycles under load.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include "acceleration/AccelerationPeriods.h"
#include "acceleration/CaptureAddress.h"
#include "platform/services.h"
#include "system/app/recording_capture.h"
#include "system/netns.h"
#include "system/process_probe.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The UDP port every endpoint in these tests binds to and sends to, so sender and receiver meet on
// the same port in both namespaces.
constexpr int kPort = 9124;

// Builds an address-list entry from dotted IPv4 text with a fixed /24 mask; snprintf cuts the text
// to the field's size and always ends it with a NUL.
LocalAddressEntry Entry(const char* ip) {
  LocalAddressEntry entry;
  std::snprintf(entry.ipText, sizeof entry.ipText, "%s", ip);
  std::snprintf(entry.maskText, sizeof entry.maskText, "%s", "255.255.255.0");
  return entry;
}

// What the button's handler does to the period, without the window.
void SwitchOn(std::span<const LocalAddressEntry> addresses) {
  // The flag is set first; then the socket for the address ChooseCaptureAddress picks is handed to
  // the period before its worker starts. The tests read the new record straight after SwitchOn
  // returns, so the socket must already exist by then.
  accelerationOn = 1;
  accelerationPeriods.SetSocket(OpenCaptureSocket(ChooseCaptureAddress(addresses)));
  accelerationPeriods.StartWorker();
}
// TearDown calls this again after tests that have already switched off, so switching off twice in
// a row has to be harmless.
void SwitchOff() {
  accelerationOn = 0;
  accelerationPeriods.End();
}

// Polls every 2 ms and gives false once the limit (3 s by default) has passed; a predicate that is
// already true returns at once, whatever the limit.
template <class Predicate>
bool Eventually(Predicate done, std::chrono::milliseconds limit = 3000ms) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class AccelerationPeriodTest : public ::testing::Test {
 protected:
  // factorySlot_ installs factory_ as the raw-socket factory service; as the last member it is
  // built after factory_ and destroyed before it.
  AccelerationPeriodTest() : factorySlot_(factory_) {}

  void SetUp() override {
    std::string reason;
    // Skips the test when the namespaces cannot be made, for example without root.
    if (!netns_.Create(reason)) GTEST_SKIP() << reason;
    // Sanitizer runtimes start a helper thread with the first thread of the
    // process; let that happen before the count is taken.
    std::thread([] {}).join();
    // Taken inside the near namespace with no period running, so AllPeriodsGone compares against a
    // count that holds no worker.
    baseThreads_ = captest::ThreadCount();
  }
  void TearDown() override {
    // Switching off and then running the exit hook ends any worker a failed assertion left behind,
    // before netns_ lets go of the namespaces.
    SwitchOff();
    EndAccelerationAtExit();
  }

  // Every ended period has closed its socket and its thread is gone.
  bool AllPeriodsGone() {
    // Looks at every record ever created, not only the latest, so one socket left open from an
    // earlier period is enough to make this false.
    for (const auto& record : factory_.Records()) {
      if (!record->closed) return false;
    }
    return captest::ThreadCount() == baseThreads_;
  }

  // Loopback, any, then the near veth address: the tests that send over the veth expect a capture
  // on this list to see that traffic.
  const std::array<LocalAddressEntry, 3> addresses_ = {Entry("127.0.0.1"), Entry("0.0.0.0"), Entry("10.213.0.1")};
  // The real Linux factory, given BRV_CAPTURE_HELPER; it is declared before factory_, so it exists
  // when factory_ takes a reference to it.
  std::unique_ptr<platform::RawSocketFactory> helperFactory_ = platform::MakeLinuxRawSocketFactory(BRV_CAPTURE_HELPER);
  captest::RecordingFactory factory_{*helperFactory_};
  netns_test::VethPair netns_;
  std::size_t baseThreads_ = 0;

 private:
  platform::ScopedService<platform::RawSocketFactory> factorySlot_;
};

TEST_F(AccelerationPeriodTest, WorkerReceivesTrafficBothWaysOnTheChosenAddress) {
  netns_test::UdpEndpoint nearEnd(netns_test::kNearAddress, kPort);
  // The far endpoint is made while this thread is in the far namespace, so its socket belongs
  // there; the thread then goes back to near for the switch-on.
  netns_.EnterFar();
  netns_test::UdpEndpoint farEnd(netns_test::kFarAddress, kPort);
  netns_.EnterNear();

  SwitchOn(addresses_);
  ASSERT_EQ(factory_.Records().size(), 1u);
  auto record = factory_.Records()[0];
  // Waits until receive-all is on before sending, so no early packet goes uncounted.
  ASSERT_TRUE(Eventually([&] { return record->receivingAll.load(); }));
  nearEnd.SendTo(netns_test::kFarAddress, kPort, 100);
  farEnd.SendTo(netns_test::kNearAddress, kPort, 100);
  EXPECT_TRUE(Eventually([&] { return record->Received() >= 200; })) << record->Received();
  // 100 datagrams each way gives 200; the pause lets any duplicate arrive before the exact count
  // is checked.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(record->Received(), 200u);

  const auto receivers = record->Receivers();
  ASSERT_EQ(receivers.size(), 1u) << "only the period's worker receives from its socket";
  // The one receiver must be a different thread from the test's own, which shows the worker is the
  // one doing the receiving.
  EXPECT_NE(*receivers.begin(), std::this_thread::get_id());
}

TEST_F(AccelerationPeriodTest, SwitchOffEndsAWaitingWorkerAndItsHelper) {
  SwitchOn(addresses_);
  auto record = factory_.Records().at(0);
  ASSERT_TRUE(Eventually([&] { return !record->Receivers().empty(); }));
  // Lets the worker block in its receive, so the switch-off has to wake it.
  std::this_thread::sleep_for(30ms);  // the worker is waiting; the link is quiet
  // Each period runs exactly one helper process.
  ASSERT_EQ(captest::ChildCount(), 1u) << "one helper for the period";

  SwitchOff();
  // Whether switching off waits is the unit tests' matter (a gated close);
  // here the bounds are generous and only catch a lost wake-up or a helper
  // that does not end when its pipe closes.
  EXPECT_TRUE(Eventually([] { return accelerationPeriods.LastExitCode() == 0; }, 2000ms))
      << "the worker leaves with no packet arriving";
  EXPECT_TRUE(Eventually([&] { return AllPeriodsGone(); }));
  EXPECT_EQ(captest::ChildCount(), 0u) << "the helper has ended and was reaped";
}

// With two switch-ons, the first period's socket must be closed and only one worker must remain,
// so the thread count is the base plus one.
TEST_F(AccelerationPeriodTest, EachSwitchOnHasItsOwnSocketAndWorker) {
  netns_test::UdpEndpoint nearEnd(netns_test::kNearAddress, kPort);
  SwitchOn(addresses_);
  SwitchOff();
  SwitchOn(addresses_);
  const auto records = factory_.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(Eventually([&] { return records[0]->closed.load(); })) << "the first period's socket is closed";
  EXPECT_FALSE(records[1]->closed);
  EXPECT_TRUE(Eventually([&] { return captest::ThreadCount() == baseThreads_ + 1; }));

  ASSERT_TRUE(Eventually([&] { return records[1]->receivingAll.load(); }));
  nearEnd.SendTo(netns_test::kFarAddress, kPort, 20);
  EXPECT_TRUE(Eventually([&] { return records[1]->Received() >= 20; }));
  EXPECT_EQ(records[1]->Receivers().size(), 1u);
  // The first worker may be switched off before it ever reaches a receive, hence at most one
  // receiver; either way it counted nothing.
  EXPECT_LE(records[0]->Receivers().size(), 1u);
  EXPECT_EQ(records[0]->Received(), 0u);
}

TEST_F(AccelerationPeriodTest, WithOnlyLoopbackAndAnyTheFirstEntryIsUsed) {
  // Both cases list only loopback and any; the order alone decides whether the capture works.
  struct Case {
    std::array<LocalAddressEntry, 2> list;
    bool captures;  // whether entry 0 is an address some interface owns
  };
  for (const Case& c : {Case{{Entry("127.0.0.1"), Entry("0.0.0.0")}, true},
                        Case{{Entry("0.0.0.0"), Entry("127.0.0.1")}, false}}) {
    SCOPED_TRACE(c.list[0].ipText);
    // Records pile up across cases, so this case's record is the one at index `before`.
    const std::size_t before = factory_.Records().size();
    // A fresh loopback endpoint for each case, released at the end of its pass.
    netns_test::UdpEndpoint loop("127.0.0.1", kPort);
    SwitchOn(c.list);
    auto record = factory_.Records().at(before);
    if (c.captures) {
      ASSERT_TRUE(Eventually([&] { return record->receivingAll.load(); }));
      loop.SendTo("127.0.0.1", kPort, 50);
      EXPECT_TRUE(Eventually([&] { return record->Received() >= 50; }));
      std::this_thread::sleep_for(50ms);
      EXPECT_EQ(record->Received(), 50u) << "once per loopback packet";
    } else {
      // The bind fails: the socket is closed at once and the worker ends at
      // its first receive, while the mode stays on.
      EXPECT_TRUE(record->closed);
      // Exit code 1 marks a worker that ended on an error.
      EXPECT_TRUE(Eventually([] { return accelerationPeriods.LastExitCode() == 1; }));
      EXPECT_EQ(accelerationOn.load(), 1);
    }
    SwitchOff();
    EXPECT_TRUE(Eventually([&] { return record->closed.load(); }));
  }
}

TEST_F(AccelerationPeriodTest, AReceiveErrorEndsOnlyTheWorker) {
  SwitchOn(addresses_);
  auto record = factory_.Records().at(0);
  ASSERT_TRUE(Eventually([&] { return !record->Receivers().empty(); }));
  // Taking the near link down makes the worker's receive fail.
  ASSERT_TRUE(netns_test::VethPair::Run(std::string("ip link set ") + netns_test::kNearInterface + " down"));

  EXPECT_TRUE(Eventually([] { return accelerationPeriods.LastExitCode() == 1; }));
  EXPECT_TRUE(Eventually([&] { return AllPeriodsGone(); })) << "the worker closed its socket as it left";
  EXPECT_EQ(accelerationOn.load(), 1) << "the mode stays on";
  // The period is still current although its worker has ended; the SwitchOff that follows creates
  // no new socket, so the record count stays at 1.
  EXPECT_TRUE(accelerationPeriods.HasCurrent());
  SwitchOff();
  EXPECT_EQ(factory_.Records().size(), 1u);
}

// One ended period and one running period: the exit hook must close both sockets, leave the flag
// and exit code 0, and bring the threads back to the base.
TEST_F(AccelerationPeriodTest, ExitHookStopsRunningWorkersAndLeavesTheModeAlone) {
  SwitchOn(addresses_);
  SwitchOff();
  SwitchOn(addresses_);
  auto record = factory_.Records().at(1);
  ASSERT_TRUE(Eventually([&] { return !record->Receivers().empty(); }));
  EndAccelerationAtExit();
  EXPECT_FALSE(accelerationPeriods.HasCurrent());
  for (const auto& r : factory_.Records()) EXPECT_TRUE(r->closed);
  EXPECT_EQ(accelerationOn.load(), 1);
  EXPECT_EQ(accelerationPeriods.LastExitCode(), 0);
  EXPECT_EQ(captest::ThreadCount(), baseThreads_);
}

TEST_F(AccelerationPeriodTest, WithoutThePrivilegeTheModeStillSwitches) {
  // The parent only reruns this same test through captest::PassesWithoutNetRaw and takes its
  // result; the loop below runs in that child.
  if (!captest::InChildWithoutNetRaw()) {
    EXPECT_TRUE(captest::PassesWithoutNetRaw("AccelerationPeriodTest.WithoutThePrivilegeTheModeStillSwitches"));
    return;
  }
  // Counted before the three cycles, so a descriptor leaked by any failed switch-on shows up.
  const std::size_t fds = captest::OpenDescriptorCount();
  for (int i = 0; i < 3; ++i) {
    SwitchOn(addresses_);
    EXPECT_EQ(accelerationOn.load(), 1);
    EXPECT_TRUE(Eventually([] { return accelerationPeriods.LastExitCode() == 1; }))
        << "the helper refused: the worker ends at once";
    SwitchOff();
    EXPECT_EQ(accelerationOn.load(), 0);
  }
  EXPECT_TRUE(Eventually([&] { return AllPeriodsGone(); }));
  EXPECT_EQ(captest::OpenDescriptorCount(), fds);
  EXPECT_EQ(captest::ChildCount(), 0u);
}

TEST_F(AccelerationPeriodTest, AKilledHelperEndsOnlyItsPeriod) {
  netns_test::UdpEndpoint nearEnd(netns_test::kNearAddress, kPort);
  SwitchOn(addresses_);
  auto first = factory_.Records().at(0);
  // Waits until receive-all is on and exactly one helper exists, so the kill hits this period's
  // helper.
  ASSERT_TRUE(Eventually([&] { return first->receivingAll.load() && captest::ChildCount() == 1; }));
  ::kill(captest::Children().at(0), SIGKILL);

  EXPECT_TRUE(Eventually([] { return accelerationPeriods.LastExitCode() == 1; }));
  EXPECT_TRUE(Eventually([&] { return AllPeriodsGone(); }));
  EXPECT_EQ(accelerationOn.load(), 1) << "the mode stays on";
  EXPECT_EQ(captest::ChildCount(), 0u) << "the killed helper was reaped";

  // A new switch-on after the killed period must get a new socket and a new helper and capture
  // again.
  SwitchOff();
  SwitchOn(addresses_);
  auto second = factory_.Records().at(1);
  ASSERT_TRUE(Eventually([&] { return second->receivingAll.load(); }));
  nearEnd.SendTo(netns_test::kFarAddress, kPort, 20);
  EXPECT_TRUE(Eventually([&] { return second->Received() >= 20; })) << "the next switch-on captures again";
}

// A sender in the far namespace that floods the near address until stopped.
class Flood {
 public:
  // Only the flood's own thread moves into the far namespace; it binds port 0, so the system picks
  // its source port.
  explicit Flood(const netns_test::VethPair& netns)
      : thread_([this, &netns] {
          netns.EnterFar();
          netns_test::UdpEndpoint sender(netns_test::kFarAddress, 0);
          while (!stop_) sent_ += sender.SendTo(netns_test::kNearAddress, kPort, 64);
        }) {}
  // Joining in the destructor means the sender has stopped before the test counts threads or
  // descriptors after this scope.
  ~Flood() {
    stop_ = true;
    thread_.join();
  }
  long sent() const { return sent_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> sent_{0};
  std::thread thread_;
};

TEST_F(AccelerationPeriodTest, ManyCyclesUnderLoadLeaveNoDescriptorsThreadsOrHelpers) {
  netns_test::UdpEndpoint sink(netns_test::kNearAddress, kPort);  // takes the flood without replies
  const std::size_t fds = captest::OpenDescriptorCount();
  std::uint64_t received = 0;
  {
    Flood flood(netns_);
    // Taken after the flood thread has started, so the check at the end of the loop ignores that
    // thread.
    const std::size_t threads = captest::ThreadCount();
    for (int cycle = 0; cycle < 10000; ++cycle) {
      SwitchOn(addresses_);
      // Cycles 0, 1000, …, 9000: ten pauses of 50 ms, each adding the latest period's count to
      // `received`.
      if (cycle % 1000 == 0) {
        // Now and then let the worker run long enough to take packets.
        std::this_thread::sleep_for(50ms);
        received += factory_.Records().back()->Received();
      }
      SwitchOff();
    }
    EXPECT_TRUE(Eventually([&] { return captest::ThreadCount() == threads; }, 10000ms));
    EXPECT_GT(flood.sent(), 0);
  }
  EXPECT_GT(received, 0u) << "the workers received while the flood ran";
  EXPECT_TRUE(Eventually([&] { return AllPeriodsGone(); }, 10000ms));
  EXPECT_EQ(captest::OpenDescriptorCount(), fds);
  EXPECT_EQ(captest::ChildCount(), 0u) << "every helper was reaped";
  const auto records = factory_.Records();
  // One record per switch-on: 10000 cycles, 10000 sockets, each closed and read by at most one
  // thread.
  EXPECT_EQ(records.size(), 10000u);
  for (const auto& record : records) {
    ASSERT_TRUE(record->closed);
    ASSERT_LE(record->Receivers().size(), 1u);
  }
}

}  // namespace
