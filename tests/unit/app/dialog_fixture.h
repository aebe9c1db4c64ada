// A main window on the headless backend with every platform service
// replaced by a test double. Each service's double is installed here once,
// so every test of the window starts from the same clean machine.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "acceleration/AccelerationMode.h"
#include "app/DruvexDlg.h"
#include "platform/headless/fake_inet.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/memory_registry.h"
#include "platform/headless/recording_shell.h"
#include "platform/headless/scripted_iphelper.h"
#include "platform/headless/scripted_tray.h"
#include "platform/rawsocket.h"
#include "platform/registry.h"
#include "platform/services.h"

// A capture that is never allowed, as for a user without the privilege: the
// fixture installs it for every window test, so acceleration runs without a
// socket. A test of the capture itself installs its own over it.
class NoCapture : public platform::RawSocketFactory {
 public:
  std::unique_ptr<platform::RawSocket> Create(std::error_code& error) override {
    error = std::make_error_code(std::errc::operation_not_permitted);
    return nullptr;
  }
};

class DialogFixture : public ::testing::Test {
 protected:
  DialogFixture() : backendSlot_(backend) {}
  // The acceleration mode is process-wide: each test leaves it off, with no
  // worker running, as a new process would find it.
  ~DialogFixture() override {
    dialog.reset();
    EndAccelerationAtExit();
    accelerationOn = 0;
  }

  // Creates the window and runs its initialisation, as the modal run does.
  CDruvexDlg& Start() {
    dialog = MakeDialog();
    dialog->Create();
    return *dialog;
  }
  virtual std::unique_ptr<CDruvexDlg> MakeDialog() { return std::make_unique<CDruvexDlg>(); }

  platform::headless::HeadlessDialogHost& Host() { return *backend.DialogHostOf(*dialog); }
  std::string Text(int id) { return Host().GetItemText(id); }

  platform::headless::HeadlessBackend backend;
  platform::headless::ScriptedIpHelper ipHelper;  // empty machine until a test adds rows
  platform::headless::FakeInet inet;               // not connected until a test says so
  platform::headless::ScriptedTrayHost tray;       // takes every icon until a test says otherwise
  platform::headless::ScriptedWindowServices windowServices;
  std::unique_ptr<CDruvexDlg> dialog;

 private:
  platform::ScopedService<platform::ui::Backend> backendSlot_;
  platform::MemoryRegistry registryDouble_;
  platform::RecordingShell shellDouble_;
  NoCapture captureDouble_;
  platform::ScopedService<platform::Registry> registrySlot_{registryDouble_};
  platform::ScopedService<platform::Shell> shellSlot_{shellDouble_};
  platform::ScopedService<platform::RawSocketFactory> captureSlot_{captureDouble_};
  platform::ScopedService<platform::IpHelper> ipHelperSlot_{ipHelper};
  platform::ScopedService<platform::Inet> inetSlot_{inet};
  platform::ScopedService<platform::ui::TrayHost> traySlot_{tray};
  platform::ScopedService<platform::ui::WindowServices> windowServicesSlot_{windowServices};
  // Further services: one member and one ScopedService each, added as the
  // services land (registry, shell, interface table, connection state,
  // capture, tray host).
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
