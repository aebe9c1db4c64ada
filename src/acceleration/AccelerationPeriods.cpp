#include "acceleration/AccelerationPeriods.h"

#include <system_error>
#include <utility>

std::atomic<std::int32_t> accelerationOn{0};

AccelerationPeriods accelerationPeriods;

namespace {
// Ended periods still closing their sockets; beyond this a switch waits.
constexpr std::size_t kMaxClosingPeriods = 4;
}  // namespace

void AccelerationPeriods::SetSocket(std::unique_ptr<platform::RawSocket> socket) { nextSocket_ = std::move(socket); }

void AccelerationPeriods::StartWorker() {
  End();
  try {
    current_ = std::make_unique<AccelerationPeriod>(std::move(nextSocket_));
    lastExitCode_ = current_->ExitCodeHandle();
  } catch (const std::system_error&) {
    // No thread could be started: the mode runs without capture, as with a
    // socket that failed. The socket went with the failed period.
    lastExitCode_ = std::make_shared<const std::atomic<int>>(1);
  }
}

void AccelerationPeriods::End() {
  if (current_) {
    current_->End();
    ended_.push_back(std::move(current_));
  }
  Reap();
}

void AccelerationPeriods::EndAll() {
  End();
  for (const auto& period : ended_) period->End();
  ended_.clear();  // joins each
  nextSocket_.reset();
}

void AccelerationPeriods::Reap() {
  std::erase_if(ended_, [](const std::unique_ptr<AccelerationPeriod>& period) { return period->Finished(); });
  while (ended_.size() > kMaxClosingPeriods) ended_.erase(ended_.begin());
}

void EndAccelerationAtExit() { accelerationPeriods.EndAll(); }
