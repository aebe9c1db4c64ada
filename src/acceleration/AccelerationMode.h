// The acceleration mode's process-wide state and the owner of its periods.
//
// Each switch-on starts a period: one capture socket and one worker thread
// that receives from it. Only that worker uses the socket. Ending the period
// wakes the worker at once, waits for it to leave and only then closes the
// socket, so a socket is closed exactly once and never under a receive.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/rawsocket.h"

// Whether the mode is on (0 or 1). Written by the user-interface thread,
// read by the worker before each receive.
extern std::atomic<std::int32_t> accelerationOn;

class AccelerationPeriod {
 public:
  AccelerationPeriod() = default;
  AccelerationPeriod(const AccelerationPeriod&) = delete;
  AccelerationPeriod& operator=(const AccelerationPeriod&) = delete;
  // A period still running when the owner goes (program exit) is ended here.
  ~AccelerationPeriod();

  // The socket of the next period; nullptr when it could not be opened, in
  // which case the worker ends at once. A period still running is ended first.
  void SetSocket(std::unique_ptr<platform::RawSocket> socket);

  // Starts the period's worker on the socket set before; nothing when it
  // runs already.
  void StartWorker();

  // Wakes the worker, waits until it has left and closes the socket. Does
  // nothing when no period is running.
  void End();

  bool Running() const { return worker_.joinable(); }
  // The exit code of the last worker that has ended: 0 when it was stopped,
  // 1 when its socket failed (or there was none). -1 before any has ended.
  int LastExitCode() const { return lastExitCode_.load(std::memory_order_acquire); }

 private:
  std::unique_ptr<platform::RawSocket> socket_;
  std::thread worker_;
  std::atomic<bool> ending_{false};
  std::atomic<int> lastExitCode_{-1};
};

// The periods of the program's one acceleration mode.
extern AccelerationPeriod accelerationPeriod;

// Stops and joins a running worker; for the program's exit path. The mode's
// flag is left as it is.
void EndAccelerationAtExit();
