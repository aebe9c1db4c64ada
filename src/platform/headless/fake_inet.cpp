/*
 * Reports the flags and connected value the test set, counting each query.
 */
#include "platform/headless/fake_inet.h"

namespace platform::headless {

bool FakeInet::GetConnectedState(ConnectionFlags& result) {
  ++queries;
  result = flags;
  return connected;
}

}  // namespace platform::headless
