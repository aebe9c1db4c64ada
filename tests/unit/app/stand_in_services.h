// Doubles for the services a program outside the window fixture (the
// interface-status benchmark) does not watch: each is installed only where
// nothing else is. Window tests get the same from DialogFixture.
#pragma once
#include <optional>

#include "platform/headless/memory_registry.h"
#include "platform/headless/recording_shell.h"
#include "platform/rawsocket.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/shell.h"
#include "unit/app/fake_capture.h"

namespace stand_in {

class StandInServices {
 public:
  StandInServices() {
    if (!platform::Installed<platform::Registry>()) registrySlot_.emplace(registry_);
    if (!platform::Installed<platform::Shell>()) shellSlot_.emplace(shell_);
    if (!platform::Installed<platform::RawSocketFactory>()) captureSlot_.emplace(capture_);
  }

 private:
  platform::MemoryRegistry registry_;
  platform::RecordingShell shell_;
  fake_capture::RefusingCapture capture_;
  std::optional<platform::ScopedService<platform::Registry>> registrySlot_;
  std::optional<platform::ScopedService<platform::Shell>> shellSlot_;
  std::optional<platform::ScopedService<platform::RawSocketFactory>> captureSlot_;
};

}  // namespace stand_in
