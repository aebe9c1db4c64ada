#include "acceleration/AccelerationWorker.h"

#include <array>

#include "acceleration/AccelerationPeriods.h"

int AccelerationWorker(platform::RawSocket* socket, const std::atomic<bool>& periodEnding) {
  std::array<std::byte, kReceiveBufferSize> buffer;
  std::size_t length = 0;
  while (accelerationOn.load(std::memory_order_acquire) != 0 &&
         !periodEnding.load(std::memory_order_acquire)) {
    if (socket == nullptr) return 1;
    // A packet is dropped as soon as it is in the buffer; a wake-up only
    // sends the loop back to its condition.
    if (socket->Receive(buffer, length) == platform::ReceiveResult::kError) return 1;
  }
  return 0;
}
