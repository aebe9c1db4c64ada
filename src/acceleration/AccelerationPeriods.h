// The acceleration mode's process-wide state: the flag and the periods.
//
// Each switch-on starts a period (AccelerationPeriod) with a socket of its
// own; each switch-off ends the current one. Ended periods finish closing
// their sockets in the background and are joined later: at the next switch,
// or at the latest when the program ends.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "acceleration/AccelerationPeriod.h"
#include "platform/rawsocket.h"

// Whether the mode is on (0 or 1). Written by the user-interface thread,
// read by the worker before each receive.
extern std::atomic<std::int32_t> accelerationOn;

class AccelerationPeriods {
 public:
  AccelerationPeriods() = default;
  AccelerationPeriods(const AccelerationPeriods&) = delete;
  AccelerationPeriods& operator=(const AccelerationPeriods&) = delete;
  ~AccelerationPeriods() { EndAll(); }

  // The socket for the next period (nullptr when it could not be opened).
  void SetSocket(std::unique_ptr<platform::RawSocket> socket);
  // Starts a period on the socket set before; a current period is ended first.
  void StartWorker();
  // Ends the current period, if any, without waiting for it.
  void End();
  // Ends every period and waits until each has closed its socket and its
  // thread has been joined. For the program's exit path.
  void EndAll();

  bool HasCurrent() const { return current_ != nullptr; }
  // The exit code of the current or, when there is none, the last period's
  // worker (-1 while it runs or before any period).
  int LastExitCode() const { return lastExitCode_ ? lastExitCode_->load(std::memory_order_acquire) : -1; }

 private:
  // Joins ended periods that have finished; with too many still closing, waits
  // for the oldest so that rings and threads cannot pile up.
  void Reap();

  std::unique_ptr<platform::RawSocket> nextSocket_;
  std::unique_ptr<AccelerationPeriod> current_;
  std::vector<std::unique_ptr<AccelerationPeriod>> ended_;
  std::shared_ptr<const std::atomic<int>> lastExitCode_;
};

extern AccelerationPeriods accelerationPeriods;

// Stops and joins running workers; for the program's exit path. The mode's
// flag is left as it is.
void EndAccelerationAtExit();
