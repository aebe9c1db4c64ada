#include "acceleration/AccelerationMode.h"

#include <system_error>
#include <utility>

#include "acceleration/AccelerationWorker.h"

std::atomic<std::int32_t> accelerationOn{0};

AccelerationPeriod accelerationPeriod;

AccelerationPeriod::~AccelerationPeriod() { End(); }

void AccelerationPeriod::SetSocket(std::unique_ptr<platform::RawSocket> socket) {
  End();
  socket_ = std::move(socket);
}

void AccelerationPeriod::StartWorker() {
  if (worker_.joinable()) return;  // this period's worker runs already
  ending_.store(false, std::memory_order_release);
  try {
    worker_ = std::thread([this, socket = socket_.get()] {
      lastExitCode_.store(AccelerationWorker(socket, ending_), std::memory_order_release);
    });
  } catch (const std::system_error&) {
    // No thread could be started: the period runs without capture, as with
    // a socket that failed; the socket has no user and goes now.
    socket_.reset();
    lastExitCode_.store(1, std::memory_order_release);
  }
}

void AccelerationPeriod::End() {
  if (worker_.joinable()) {
    ending_.store(true, std::memory_order_release);
    if (socket_) socket_->Wake();
    worker_.join();
  }
  socket_.reset();
}

void EndAccelerationAtExit() { accelerationPeriod.End(); }
