// A connection state the test sets.
#pragma once
#include "platform/inet.h"

namespace platform::headless {

class FakeInet : public Inet {
 public:
  bool GetConnectedState(ConnectionFlags& result) override;

  bool connected = false;
  ConnectionFlags flags;
  int queries = 0;
};

}  // namespace platform::headless
