// The acceleration worker and its periods over a scripted capture: when the
// worker stops and with which code, that it allocates nothing while it
// receives, that only it uses its socket, and that every socket is closed
// once, after its worker has left, without holding up the switch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "acceleration/AccelerationPeriods.h"
#include "acceleration/AccelerationPeriod.h"
#include "acceleration/AccelerationWorker.h"
#include "acceleration/CaptureAddress.h"
#include "platform/services.h"
#include "unit/app/fake_capture.h"

// Allocations made by threads that asked to be watched.
namespace {
// The flag is thread_local and starts false in every thread, so only a thread that sets it for
// itself has its allocations counted; gtest and the main thread are never counted.
thread_local bool watchAllocations = false;
std::atomic<long> watchedAllocations{0};
}  // namespace

// Replaces the global operator new for the whole test binary. It counts a call only when the
// calling thread's flag is set, then allocates with malloc. A zero-size request is turned into one
// byte so each call still returns a distinct non-null pointer, and bad_alloc is thrown when malloc
// returns null.
void* operator new(std::size_t size) {
  if (watchAllocations) ++watchedAllocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The replaced operator new allocates with malloc, so free is its match; the
// compiler, which assumes the library's operators, would warn otherwise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// The sized form is replaced as well, so sized deletes of memory from the replaced new also reach
// free.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace std::chrono_literals;
using fake_capture::Eventually;
using fake_capture::FakeCapture;
using fake_capture::FakeSocket;
using fake_capture::SocketLog;
using Clock = std::chrono::steady_clock;

// Turns the process-wide mode on before each test. Afterwards it ends any acceleration still
// running and only then clears the mode, so no test inherits a worker or a mode from the one
// before.
class WorkerTest : public ::testing::Test {
 protected:
  WorkerTest() { accelerationOn = 1; }
  ~WorkerTest() override {
    EndAccelerationAtExit();
    accelerationOn = 0;
  }
};

// The worker runs on the test thread here, so each case must end without help; nothing ever wakes
// the socket. "receives" is the number of distinct threads the log recorded in Receive.
TEST_F(WorkerTest, ExitCodes) {
  struct Case {
    const char* name;
    bool modeOn;
    bool withSocket;
    bool failing;
    int expected;
    int receives;  // calls to Receive that returned or blocked
  };
  // In "receive fails", Fail() is set before the call, so the first Receive returns kError at once
  // after recording this thread; that gives one receiver and exit code 1.
  for (const Case& c : {Case{"mode already off", false, true, false, 0, 0},
                        Case{"no socket", true, false, false, 1, 0},
                        Case{"receive fails", true, true, true, 1, 1}}) {
    SCOPED_TRACE(c.name);
    accelerationOn = c.modeOn ? 1 : 0;
    auto log = std::make_shared<SocketLog>();
    // The socket is local to one pass, so its destructor runs at the end of each case.
    FakeSocket socket(log, {});
    if (c.failing) log->Fail();
    std::atomic<bool> ending{false};
    EXPECT_EQ(AccelerationWorker(c.withSocket ? &socket : nullptr, ending), c.expected);
    EXPECT_EQ(log->Receivers().size(), static_cast<std::size_t>(c.receives));
  }
}

// Both checks are needed: the worker must return 0, and its thread must make no counted allocation
// over the whole run, including the 5000 receives.
TEST_F(WorkerTest, DropsEveryPacketUntilWokenWithoutAllocating) {
  auto log = std::make_shared<SocketLog>();
  FakeSocket socket(log, {});
  std::atomic<bool> ending{false};
  std::atomic<int> exitCode{-1};
  std::thread worker([&] {
    // Set inside the lambda, so only this thread's allocations are counted, and only from here on.
    watchAllocations = true;
    exitCode = AccelerationWorker(&socket, ending);
    watchAllocations = false;
  });
  log->Deliver(5000);
  // Waiting for WaitingInReceive as well as the count makes sure the worker has handled the last
  // packet and is back in Receive before the wake. Eventually gives up after two seconds.
  ASSERT_TRUE(Eventually([&] { return log->received == 5000 && log->WaitingInReceive(); }));
  // ending is set before the wake, so the worker that returns from Receive with kWoken already
  // sees the request to end.
  ending = true;
  socket.Wake();
  worker.join();
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(watchedAllocations.load(), 0);
}

TEST_F(WorkerTest, SwitchingTheModeOffAloneStopsTheWorkerAtItsNextTurn) {
  auto log = std::make_shared<SocketLog>();
  FakeSocket socket(log, {});
  std::atomic<bool> ending{false};
  std::atomic<int> exitCode{-1};
  std::thread worker([&] { exitCode = AccelerationWorker(&socket, ending); });
  ASSERT_TRUE(Eventually([&] { return log->WaitingInReceive(); }));
  accelerationOn = 0;
  // The worker is blocked in Receive and only sees the cleared mode once this packet releases it.
  // received == 1 then shows it took no further turn.
  log->Deliver(1);  // the next packet
  worker.join();
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(log->received, 1);
}

// capture is declared before slot_, so it is built before it is installed as the socket factory
// and outlives the installation.
class PeriodTest : public WorkerTest {
 protected:
  PeriodTest() : slot_(capture) {}
  // The program's own way to a period's socket: created, bound, and dropped
  // when the bind fails.
  void SwitchOn() {
    accelerationPeriods.SetSocket(OpenCaptureSocket("10.0.0.1"));
    accelerationPeriods.StartWorker();
  }
  FakeCapture capture;

 private:
  platform::ScopedService<platform::RawSocketFactory> slot_;
};

TEST_F(PeriodTest, OnlyTheWorkerUsesItsSocketAndClosesItOnceAfterLeaving) {
  SwitchOn();
  auto log = capture.Last();
  log->Deliver(10);
  ASSERT_TRUE(Eventually([&] { return log->received == 10 && log->WaitingInReceive(); }));
  accelerationPeriods.End();
  // End() can return before the close happens (see the slow-close test), so the close count is
  // polled.
  ASSERT_TRUE(Eventually([&] { return log->closes == 1; }));
  EXPECT_FALSE(log->closedWhileReceiving);
  EXPECT_EQ(accelerationPeriods.LastExitCode(), 0);

  const auto receivers = log->Receivers();
  ASSERT_EQ(receivers.size(), 1u);
  // The test thread never calls Receive, so the one recorded receiver must be the worker thread.
  EXPECT_NE(receivers[0], std::this_thread::get_id());
  EXPECT_EQ(log->receiveAllThread, receivers[0]) << "receive-all is switched on by the worker too";
  EndAccelerationAtExit();
  EXPECT_EQ(log->closes, 1);
}

TEST_F(PeriodTest, EachPeriodHasItsOwnSocketAndAnOldOneIsNeverReused) {
  for (int i = 0; i < 5; ++i) {
    SwitchOn();
    ASSERT_TRUE(Eventually([&] { return capture.Last()->WaitingInReceive(); }));
    accelerationPeriods.End();
  }
  SwitchOn();
  auto current = capture.Last();
  current->Deliver(3);
  ASSERT_TRUE(Eventually([&] { return current->received == 3; }));
  const auto sockets = capture.Sockets();
  ASSERT_EQ(sockets.size(), 6u);
  // i + 1 < size leaves out the last, current socket, which must still be open.
  for (std::size_t i = 0; i + 1 < sockets.size(); ++i) {
    EXPECT_TRUE(Eventually([&] { return sockets[i]->closes == 1; })) << i;
    EXPECT_EQ(sockets[i]->received, 0) << "packets go to the current period's socket only";
  }
  EXPECT_EQ(current->closes, 0);
}

// Every socket shares one gate, so each close waits there. End() must still return in each cycle,
// with the number held at the gate growing by one per cycle.
TEST_F(PeriodTest, ASlowCloseDoesNotHoldUpTheSwitchAndExitWaitsForIt) {
  auto gate = std::make_shared<fake_capture::CloseGate>();
  // Set before the first SwitchOn, because FakeCapture copies the gate into a socket's log only
  // when it creates the socket.
  capture.closeGate = gate;
  for (int i = 0; i < 3; ++i) {
    SwitchOn();
    ASSERT_TRUE(Eventually([&] { return capture.Last()->WaitingInReceive(); }));
    accelerationPeriods.End();
    // End() has returned while this period's close is held at the gate.
    EXPECT_TRUE(Eventually([&] { return gate->Waiting() == i + 1; })) << "cycle " << i;
    EXPECT_EQ(capture.Last()->closes, 0) << "cycle " << i;
  }
  std::atomic<bool> exited{false};
  std::thread exit([&] {
    EndAccelerationAtExit();
    exited = true;
  });
  // If the exit path did not wait, 20 ms gives it time to return; exited still being false shows
  // only that it had not returned by then.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(exited) << "the exit path waits for every close";
  gate->Open();
  exit.join();
  for (const auto& log : capture.Sockets()) EXPECT_EQ(log->closes, 1);
}

TEST_F(PeriodTest, AFailedReceiveEndsTheWorkerAndItsSocketButNotTheMode) {
  SwitchOn();
  auto log = capture.Last();
  log->Fail();
  ASSERT_TRUE(Eventually([] { return accelerationPeriods.LastExitCode() == 1; }));
  EXPECT_TRUE(Eventually([&] { return log->closes == 1; }));
  EXPECT_TRUE(accelerationPeriods.HasCurrent());
  EXPECT_EQ(accelerationOn.load(), 1);
}

// Creation refused makes no socket; a failed bind makes one and then drops it. Either way the
// worker ends at once with code 1, and the final loop checks that the one socket from the bind
// case was closed once.
TEST_F(PeriodTest, WithoutASocketTheWorkerEndsAtOnce) {
  struct Case {
    const char* name;
    std::error_code createError;
    std::error_code bindError;
  };
  for (const Case& c : {Case{"creation refused", std::make_error_code(std::errc::operation_not_permitted), {}},
                        Case{"bind fails", {}, std::make_error_code(std::errc::address_not_available)}}) {
    SCOPED_TRACE(c.name);
    capture.createError = c.createError;
    capture.bindError = c.bindError;
    SwitchOn();
    EXPECT_TRUE(Eventually([] { return accelerationPeriods.LastExitCode() == 1; }));
    accelerationPeriods.End();
  }
  for (const auto& log : capture.Sockets()) EXPECT_EQ(log->closes, 1);
}

}  // namespace
