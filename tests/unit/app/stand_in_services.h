// Doubles for the services a window test of the interface list does not
// watch: each is installed only where nothing else is, so a double the
// shared fixture provides always wins.
#pragma once
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/headless/memory_registry.h"
#include "platform/headless/recording_shell.h"
#include "platform/rawsocket.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/shell.h"

namespace stand_in {

// A capture that is never allowed: acceleration runs without a socket.
class RefusingCapture : public platform::RawSocketFactory {
 public:
  std::unique_ptr<platform::RawSocket> Create(std::error_code& error) override {
    error = std::make_error_code(std::errc::operation_not_permitted);
    return nullptr;
  }
};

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
  RefusingCapture capture_;
  std::optional<platform::ScopedService<platform::Registry>> registrySlot_;
  std::optional<platform::ScopedService<platform::Shell>> shellSlot_;
  std::optional<platform::ScopedService<platform::RawSocketFactory>> captureSlot_;
};

// The stored "Network" position, read through whichever registry is installed.
inline std::optional<std::uint32_t> StoredNetwork() {
  platform::Registry& registry = platform::Use<platform::Registry>();
  platform::RegHandle key{};
  if (registry.OpenKey("SOFTWARE\\Brivanta", platform::RegAccess::kQueryValue, &key) != platform::kRegSuccess)
    return std::nullopt;
  platform::RegValue value;
  const long result = registry.ReadValue(key, "Network", &value);
  registry.CloseKey(key);
  if (result != platform::kRegSuccess || value.type != platform::RegType::kDword || value.data.size() != 4)
    return std::nullopt;
  std::uint32_t n = 0;
  std::memcpy(&n, value.data.data(), 4);
  return n;
}

}  // namespace stand_in
