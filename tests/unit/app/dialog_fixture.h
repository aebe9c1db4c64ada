// A main window on the headless backend with every platform service
// replaced by a test double. Each service's double is installed here once,
// so every test of the window starts from the same clean machine.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "acceleration/AccelerationPeriods.h"
#include "app/DruvexDlg.h"
#include "platform/headless/fake_inet.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/memory_registry.h"
#include "platform/headless/recording_shell.h"
#include "platform/headless/scripted_iphelper.h"
#include "platform/headless/scripted_tray.h"
#include "platform/menu.h"
#include "platform/rawsocket.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "res/resource_ids.h"
#include "unit/app/fake_capture.h"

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

  // Sends the window a menu command, as choosing the item does.
  void Command(unsigned id) { dialog->SendMessage(platform::msg::kCommand, platform::MakeWParam(id, 0), 0); }

  // Opens a popup holding "Run at Startup", lets the window bring it up to
  // date and returns its check mark; `answered`, when given, says whether
  // the window's update handler answered.
  bool RunAtStartupChecked(bool* answered = nullptr) {
    platform::ui::Menu menu;
    menu.AppendItem(res::kCmdRunAtStartup, "Run at &Startup");
    platform::ui::CmdUI cmd;
    cmd.menu = &menu;
    cmd.index = 0;
    cmd.indexMax = 1;
    cmd.id = res::kCmdRunAtStartup;
    const bool handled = dialog->UpdateCommandUI(cmd);
    if (answered != nullptr) *answered = handled;
    return menu.ItemAt(0)->checked;
  }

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
  // Capture is refused unless a test of the capture installs its own over it.
  fake_capture::RefusingCapture captureDouble_;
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
