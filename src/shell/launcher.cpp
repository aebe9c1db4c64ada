// What the window starts: the client at start-up when asked to, the updater
// at every start, and the tray menu's web pages. Nothing started is waited
// for or watched.
#include <cstring>
#include <string>

#include "app/DruvexDlg.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/shell.h"
#include "platform/ui_backend.h"
#include "res/deployment.h"
#include "res/resource_ids.h"

namespace {

constexpr const char* kClientKey = "SOFTWARE\\Quorvel";
constexpr const char* kUpdaterProgram = "UpdateApp.exe";
constexpr std::size_t kInstallPathBuffer = 256;

void ShowStop(const std::string& text) {
  platform::ui::CurrentBackend().MessageBox(text, res::kProductName, platform::ui::MessageBoxIcon::Stop);
}

// The updater's five arguments, each quoted.
std::string UpdaterArguments() {
  std::string args;
  for (const char* arg : {res::kProductName, "7", res::kVersion, res::kUpdateDomain, "false"}) {
    if (!args.empty()) args += ' ';
    args += '"';
    args += arg;
    args += '"';
  }
  return args;
}

}  // namespace

void CDruvexDlg::LaunchClient() {
  std::string folder;
  {
    platform::RegKey key;
    if (key.Open(kClientKey, platform::RegAccess::kRead) != platform::kRegSuccess) {
      ShowStop("Quorvel is not installed on your PC!\nPlease install it first to use this option.");
      return;
    }
    char buffer[kInstallPathBuffer] = {};
    std::uint32_t size = sizeof buffer;
    if (key.Query("Install Path", nullptr, reinterpret_cast<std::byte*>(buffer), &size) != platform::kRegSuccess) {
      return;
    }
    // A stored text need not end in a zero: it ends where the data does.
    folder.assign(buffer, strnlen(buffer, size));
  }
  const std::string program = folder + platform::PathSeparator() + "Quorvel.exe";
  const auto result = platform::Use<platform::Shell>().Execute("", program, "", "", platform::ShowCommand::kShow);
  if (platform::ShellStarted(result)) return;
  ShowStop("THERE IS NO Quorvel installed IN\n[" + program + "].");
}

void CDruvexDlg::StartUpdater() {
  platform::Use<platform::Shell>().Execute("open", kUpdaterProgram, UpdaterArguments(), "",
                                           platform::ShowCommand::kShowNormal);
}

void CDruvexDlg::OpenWebPage(unsigned commandId) {
  const char* url = res::WebPageFor(commandId);
  if (url == nullptr) return;
  platform::Use<platform::Shell>().Execute("open", url, "", "", platform::ShowCommand::kShowNormal);
}
