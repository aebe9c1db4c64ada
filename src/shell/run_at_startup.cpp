// "Run at Startup" in the tray menu: one value under the session's start-up
// key, named after the product, holding the quoted path of the shortcut in
// the current folder and "-tray".
#include <string>

#include "app/DruvexDlg.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "res/resource_ids.h"

namespace {

// The current folder and the joined shortcut path each had 256 bytes,
// terminating zero included.
constexpr std::size_t kPathBuffer = 256;
constexpr const char* kShortcutName = "Brivanta.lnk";

bool StartUpEntryExists() {
  platform::RegKey run;
  if (run.Open(platform::kRunKey, platform::RegAccess::kQueryValue) != platform::kRegSuccess) return false;
  return run.Query(res::kProductName, nullptr, nullptr, nullptr) == platform::kRegSuccess;
}

// The command to store; empty when the folder's path does not fit, since a
// cut path would name some other file.
std::string StartUpCommand() {
  const std::string folder = platform::CurrentDirectory();
  if (folder.empty() || folder.size() + 1 > kPathBuffer) return {};
  const std::string shortcut = folder + platform::PathSeparator() + kShortcutName;
  if (shortcut.size() + 1 > kPathBuffer) return {};
  return "\"" + shortcut + "\" -tray";
}

}  // namespace

void CDruvexDlg::OnUpdateRunAtStartup(platform::ui::CmdUI& cmdUI) {
  runAtStartup = StartUpEntryExists();
  cmdUI.SetCheck(runAtStartup);
}

void CDruvexDlg::OnRunAtStartup() {
  runAtStartup = !runAtStartup;
  platform::RegKey run;
  if (run.Open(platform::kRunKey, platform::RegAccess::kAllAccess) != platform::kRegSuccess) return;
  if (runAtStartup) {
    const std::string command = StartUpCommand();
    if (!command.empty()) run.SetString(res::kProductName, command);
  } else {
    run.Delete(res::kProductName);
  }
}
