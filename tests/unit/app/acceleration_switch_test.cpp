// The acceleration button on the main window over a scripted capture: what
// start-up and each click do to the timers, the graph, the accelerated time
// and the capture, with and without the right to capture; and which local
// address the capture is bound to.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "acceleration/AccelerationPeriods.h"
#include "acceleration/CaptureAddress.h"
#include "res/resource_ids.h"
#include "unit/app/dialog_fixture.h"
#include "unit/app/fake_capture.h"

namespace {

using fake_capture::Eventually;
using platform::headless::HeadlessBackend;

class AccelerationSwitchTest : public DialogFixture {
 protected:
  AccelerationSwitchTest() {
    const std::uint32_t lo = ipHelper.Add("lo");
    const std::uint32_t eth = ipHelper.Add("eth0");
    ipHelper.AddAddress(lo, 127, 0, 0, 1, 8);
    ipHelper.AddAddress(eth, 192, 168, 7, 20, 24);
  }
  ~AccelerationSwitchTest() override {
    // The mode and its periods are process-wide; each test starts from off.
    dialog.reset();
    EndAccelerationAtExit();
    accelerationOn = 0;
  }

  void ClickAccelerate() { Host().Click(res::kAccelerateButton); }
  platform::headless::HeadlessWindowBase& Graph() { return *backend.HostOf(dialog->histogram); }
  // One timer fire stands for one accelerated second, since ExpectRunning requires this timer's
  // period to be 1000 ms.
  void TickAcceleratedTime(int seconds) {
    for (int i = 0; i < seconds; ++i) HeadlessBackend::FireTimer(*dialog, kAccelTimeTimer);
  }

  int AcceleratedSeconds() const {
    // For example, 1 h 2 min 3 s gives (60 + 2) × 60 + 3 = 3723.
    return (dialog->accelHours * 60 + dialog->accelMinutes) * 60 + dialog->accelSeconds;
  }

  // Whether everything that runs with the mode runs.
  void ExpectRunning(bool on) {
    EXPECT_EQ(accelerationOn.load(), on ? 1 : 0);
    EXPECT_EQ(Host().HasTimer(kAccelTimeTimer), on);
    EXPECT_EQ(Host().HasTimer(kSampleTimer), on);
    EXPECT_EQ(dialog->histogram.TimerInterval(), on ? 500u : 0u);
    EXPECT_EQ(Graph().HasTimer(0), on);
    if (on) {
      EXPECT_EQ(Host().TimerPeriod(kAccelTimeTimer), 1000u);
      EXPECT_EQ(Host().TimerPeriod(kSampleTimer), 500u);
    }
  }

  fake_capture::FakeCapture capture;

 private:
  // Declared after capture, so it is destroyed first and the factory it installs never outlives
  // capture.
  platform::ScopedService<platform::RawSocketFactory> captureSlot_{capture};
};

TEST_F(AccelerationSwitchTest, StartUpSwitchesOnWithTheButtonCheckedAndCaptures) {
  Start();
  ExpectRunning(true);
  EXPECT_EQ(Host().GetCheck(res::kAccelerateButton), 1);
  ASSERT_EQ(capture.Sockets().size(), 1u);
  auto socket = capture.Last();
  EXPECT_EQ(socket->boundTo, "192.168.7.20") << "the first address that is not loopback or any";
  socket->Deliver(3);
  EXPECT_TRUE(Eventually([&] { return socket->received == 3; }));
  TickAcceleratedTime(2);
  EXPECT_EQ(AcceleratedSeconds(), 2);
}

TEST_F(AccelerationSwitchTest, EachClickSwitchesAndTheAcceleratedTimeContinues) {
  Start();
  TickAcceleratedTime(3);
  auto first = capture.Last();
  // Waiting until the worker is blocked in receive makes the next click exercise waking a blocked
  // worker.
  ASSERT_TRUE(Eventually([&] { return first->WaitingInReceive(); }));

  ClickAccelerate();
  ExpectRunning(false);
  EXPECT_EQ(Host().GetCheck(res::kAccelerateButton), 0);
  EXPECT_TRUE(Eventually([&] { return first->closes == 1; })) << "the waiting worker is woken and closes its socket";
  backend.AdvanceTime(10'000);
  // 10 000 ms pass while the mode is off and the count stays at 3; after switching back on, 2 000
  // ms add 2, giving 5.
  EXPECT_EQ(AcceleratedSeconds(), 3);

  ClickAccelerate();
  ExpectRunning(true);
  EXPECT_EQ(Host().GetCheck(res::kAccelerateButton), 1);
  ASSERT_EQ(capture.Sockets().size(), 2u) << "a new socket for the new period";
  EXPECT_NE(capture.Last(), first);
  EXPECT_EQ(first->closes, 1);
  backend.AdvanceTime(2'000);
  EXPECT_EQ(AcceleratedSeconds(), 5);
}

TEST_F(AccelerationSwitchTest, WithoutTheRightToCaptureTheModeStillSwitchesSilently) {
  // Creating a socket now fails, so no socket is recorded, and the period ends with exit code 1
  // without showing any message box.
  capture.createError = std::make_error_code(std::errc::operation_not_permitted);
  Start();
  ExpectRunning(true);
  EXPECT_TRUE(Eventually([] { return accelerationPeriods.LastExitCode() == 1; }));
  TickAcceleratedTime(4);
  EXPECT_EQ(AcceleratedSeconds(), 4);
  ClickAccelerate();
  ExpectRunning(false);
  ClickAccelerate();
  ExpectRunning(true);
  EXPECT_TRUE(backend.messageBoxes.empty());
  EXPECT_TRUE(capture.Sockets().empty());
}

TEST_F(AccelerationSwitchTest, AFailingCaptureLeavesTheModeOn) {
  Start();
  auto socket = capture.Last();
  // A failed receive ends the period with exit code 1 and closes its socket, but the mode and its
  // timers stay on.
  socket->Fail();
  EXPECT_TRUE(Eventually([] { return accelerationPeriods.LastExitCode() == 1; }));
  EXPECT_TRUE(Eventually([&] { return socket->closes == 1; }));
  ExpectRunning(true);
  EXPECT_EQ(Host().GetCheck(res::kAccelerateButton), 1);
  EXPECT_TRUE(backend.messageBoxes.empty());
}

LocalAddressEntry Entry(std::string_view ip) {
  LocalAddressEntry entry;
  // At most sizeof ipText bytes are copied, so a text that fills the field has no terminator.
  std::memcpy(entry.ipText, ip.data(), std::min(ip.size(), sizeof entry.ipText));
  return entry;
}

TEST(CaptureAddressTest, FirstAddressThatIsNeitherLoopbackNorAnyElseEntryZero) {
  struct Case {
    std::vector<const char*> list;
    std::string_view chosen;
  };
  const Case cases[] = {
      {{}, ""},
      {{"127.0.0.1", "0.0.0.0"}, "127.0.0.1"},
      {{"0.0.0.0", "127.0.0.1"}, "0.0.0.0"},
      {{"127.0.0.1", "10.0.0.5", "192.168.1.2"}, "10.0.0.5"},
      {{"127.0.0.1", "0.0.0.0", "127.0.0.2"}, "127.0.0.2"},  // whole texts, not prefixes
      {{"127.0.0.10"}, "127.0.0.10"},
      {{"", "10.1.1.1"}, ""},  // an empty text is an address like any other
  };
  for (const Case& c : cases) {
    std::vector<LocalAddressEntry> entries;
    for (const char* ip : c.list) entries.push_back(Entry(ip));
    EXPECT_EQ(ChooseCaptureAddress(entries), c.chosen) << c.list.size() << " entries";
  }
}

TEST(CaptureAddressTest, AFullFieldWithoutTerminatorIsReadToItsEndOnly) {
  std::array<LocalAddressEntry, 2> entries{};
  std::memset(entries[0].ipText, '7', sizeof entries[0].ipText);
  std::memset(entries[0].maskText, '9', sizeof entries[0].maskText);
  // Had the read run past ipText, the 9s of maskText would follow the 16 sevens.
  EXPECT_EQ(ChooseCaptureAddress(entries), std::string(16, '7'));
}

class OpenRawSocketTest : public AccelerationSwitchTest {};

TEST_F(OpenRawSocketTest, AnOutOfRangeAddressCountStaysInsideTheList) {
  Start();
  for (int count : {-5, 0, 1000}) {
    SCOPED_TRACE(count);
    localAddressCount = count;
    dialog->OpenRawSocket();
    ASSERT_NE(capture.Last(), nullptr);
  }
  // With no entries counted, entry 0 is still the fallback; an oversized
  // count stops at the list's end.
  const auto sockets = capture.Sockets();
  ASSERT_EQ(sockets.size(), 4u);
  EXPECT_EQ(sockets[1]->boundTo, "127.0.0.1");
  EXPECT_EQ(sockets[2]->boundTo, "127.0.0.1");
  EXPECT_EQ(sockets[3]->boundTo, "192.168.7.20");
}

}  // namespace
