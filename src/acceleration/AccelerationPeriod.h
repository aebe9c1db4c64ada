// One period of the acceleration mode: its capture socket and the worker
// thread that receives from it.
//
// Only the worker receives from the socket. Ending the period wakes the
// worker at once; the worker then leaves its loop and closes the socket
// itself, exactly once. Switching the socket to receive-all and closing it
// each wait for the kernel (an RCU grace period, some 10-25 ms), so both
// happen on the worker's thread and never hold up the caller.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/rawsocket.h"

class AccelerationPeriod {
 public:
  // Starts the worker on `socket`, which is bound already; nullptr when it
  // could not be opened, in which case the worker ends at once with 1.
  explicit AccelerationPeriod(std::unique_ptr<platform::RawSocket> socket);
  AccelerationPeriod(const AccelerationPeriod&) = delete;
  AccelerationPeriod& operator=(const AccelerationPeriod&) = delete;
  // Ends the period and waits for its thread.
  ~AccelerationPeriod();

  // Tells the worker to stop and wakes it; returns at once.
  void End();
  // Whether the thread has closed the socket and is about to leave.
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // The worker's exit code: -1 while it runs, 0 when it was stopped, 1 when
  // its socket failed or was missing.
  int ExitCode() const { return exitCode_->load(std::memory_order_acquire); }
  // The same exit code, readable after the period is gone.
  std::shared_ptr<const std::atomic<int>> ExitCodeHandle() const { return exitCode_; }

 private:
  void Run();

  std::mutex socketMutex_;  // End() against the worker handing the socket to its close
  std::unique_ptr<platform::RawSocket> socket_;
  std::atomic<bool> ending_{false};
  std::shared_ptr<std::atomic<int>> exitCode_ = std::make_shared<std::atomic<int>>(-1);
  std::atomic<bool> finished_{false};
  std::thread thread_;  // last: started once everything above exists
};
