#include "acceleration/AccelerationPeriod.h"

#include <utility>

#include "acceleration/AccelerationWorker.h"

AccelerationPeriod::AccelerationPeriod(std::unique_ptr<platform::RawSocket> socket)
    : socket_(std::move(socket)), thread_([this] { Run(); }) {}

AccelerationPeriod::~AccelerationPeriod() {
  End();
  thread_.join();
}

void AccelerationPeriod::End() {
  ending_.store(true, std::memory_order_release);
  std::lock_guard lock(socketMutex_);
  if (socket_) socket_->Wake();
}

void AccelerationPeriod::Run() {
  // Only this thread ever changes socket_, so it may read it unlocked.
  platform::RawSocket* socket = socket_.get();
  // Not examined: a socket that cannot be switched receives what it is given.
  if (socket != nullptr && !ending_.load(std::memory_order_acquire)) socket->ReceiveAll();
  exitCode_->store(AccelerationWorker(socket, ending_), std::memory_order_release);

  std::unique_ptr<platform::RawSocket> closing;
  {
    std::lock_guard lock(socketMutex_);
    closing = std::move(socket_);
  }
  closing.reset();
  finished_.store(true, std::memory_order_release);
}
