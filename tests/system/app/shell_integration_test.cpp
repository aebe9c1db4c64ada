// The window's preferences, start-up entry, client, updater and pages with
// the real registry files and the real shell, in a temporary home: fake
// programs record the arguments they were started with.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/shell.h"
#include "res/deployment.h"
#include "res/resource_ids.h"
#include "system/scratch_files.h"
#include "unit/app/dialog_fixture.h"

namespace {

namespace fs = std::filesystem;
using scratch::Args;
using scratch::ScopedEnv;
using scratch::Slurp;

class ShellIntegration : public DialogFixture {
 protected:
  // PATH puts root_/bin first, so fake programs there, such as xdg-open, are found before any real
  // ones.
  ShellIntegration()
      : root_(scratch::MakeTempFolder("brv-shellint")),
        xdg_("XDG_CONFIG_HOME", (root_ / "config").string()),
        home_("HOME", (root_ / "home").string()),
        path_("PATH", (root_ / "bin").string() + ":/usr/bin:/bin") {
    for (const char* d : {"bin", "work", "out", "home"}) fs::create_directories(root_ / d);
    savedCwd_ = fs::current_path();
    // The working folder becomes work, where the fake UpdateApp.exe is written; the tests expect
    // it to be found there.
    fs::current_path(root_ / "work");
    registry_ = platform::MakeLinuxRegistry();
    shell_ = platform::MakeLinuxShell();
    registrySlot_.emplace(*registry_);
    shellSlot_.emplace(*shell_);
    FakeProgram(root_ / "work" / "UpdateApp.exe", "updater");
  }
  ~ShellIntegration() override {
    // The dialog goes first, then the old working folder comes back; the error_code overload of
    // remove_all keeps cleanup from throwing.
    dialog.reset();
    fs::current_path(savedCwd_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Records its arguments, NUL-separated, in out/<tag>.
  void FakeProgram(const fs::path& where, const std::string& tag) {
    // Writes a script that records how it was started in out/<tag>.
    scratch::WriteScript(where, scratch::RecordArguments(root_ / "out" / tag));
  }

  std::optional<Args> ArgsOf(const std::string& tag) { return scratch::AwaitArguments(root_ / "out" / tag); }

  void WriteHive(std::string_view text) { scratch::Spit(HivePath(), text); }
  fs::path HivePath() { return root_ / "config" / "brivanta" / "registry.reg"; }
  fs::path Autostart() { return root_ / "config" / "autostart" / "Brivanta.desktop"; }

  fs::path root_;
  ScopedEnv xdg_, home_, path_;
  fs::path savedCwd_;
  std::unique_ptr<platform::Registry> registry_;
  std::unique_ptr<platform::Shell> shell_;
  std::optional<platform::ScopedService<platform::Registry>> registrySlot_;
  std::optional<platform::ScopedService<platform::Shell>> shellSlot_;
};

TEST_F(ShellIntegration, UpdaterGetsFiveArgumentsTheFourthTheDomain) {
  Start();
  const auto args = ArgsOf("updater");
  ASSERT_TRUE(args.has_value());
  // Five arguments, with the update domain fourth.
  EXPECT_EQ(*args, (Args{"Brivanta", "7", "3.7.0", res::kUpdateDomain, "false"}));
  EXPECT_TRUE(backend.messageBoxes.empty());
  // Starting the window alone must not create the registry file.
  EXPECT_FALSE(fs::exists(HivePath())) << "a start writes no preference";
}

TEST_F(ShellIntegration, NoUpdaterAnywhereIsNotReported) {
  fs::remove(root_ / "work" / "UpdateApp.exe");
  Start();
  EXPECT_TRUE(backend.messageBoxes.empty());
}

TEST_F(ShellIntegration, ClientStartedOrReported) {
  const fs::path missing = root_ / "apps" / "Empty";
  const fs::path present = root_ / "apps" / "Quorvel";
  fs::create_directories(missing);
  FakeProgram(present / "Quorvel.exe", "client");
  // Each case gives a hive text, the one message box it should raise (if any), and whether the
  // client must be started.
  const struct {
    const char* what;
    std::string hive;
    std::optional<std::string> message;
    bool started;
  } cases[] = {
      {"no key", "[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n\"RunOtherApp\"=dword:00000001\n",
       "Quorvel is not installed on your PC!\nPlease install it first to use this option.", false},
      {"folder without the client",
       "[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n\"RunOtherApp\"=dword:00000005\n"
       "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvel]\n\"Install Path\"=\"" + missing.string() + "\"\n",
       "THERE IS NO Quorvel installed IN\n[" + missing.string() + "/Quorvel.exe].", false},
      {"client there",
       "[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n\"RunOtherApp\"=dword:00000001\n"
       "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvel]\n\"Install Path\"=\"" + present.string() + "\"\n",
       std::nullopt, true},
      {"not asked for",
       "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvel]\n\"Install Path\"=\"" + missing.string() + "\"\n", std::nullopt,
       false},
  };
  for (const auto& c : cases) {
    WriteHive(c.hive);
    backend.messageBoxes.clear();
    // Removing the record file keeps a start from an earlier case from counting for this one.
    fs::remove(root_ / "out" / "client");
    // A fresh dialog for each case, so each start reads the hive anew.
    dialog.reset();
    Start();
    if (c.message) {
      ASSERT_EQ(backend.messageBoxes.size(), 1u) << c.what;
      EXPECT_EQ(backend.messageBoxes[0].text, *c.message) << c.what;
    } else {
      EXPECT_TRUE(backend.messageBoxes.empty()) << c.what;
    }
    if (c.started) {
      EXPECT_EQ(ArgsOf("client"), Args{}) << c.what;
    } else {
      // A 100 ms grace period, so a client that was wrongly started has time to write its file.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_FALSE(fs::exists(root_ / "out" / "client")) << c.what;
    }
  }
}

TEST_F(ShellIntegration, PageCommandCallsXdgOpenWithTheUrlOnly) {
  FakeProgram(root_ / "bin" / "xdg-open", "xdg-open");
  Start();
  Command(res::kCmdHelp);
  EXPECT_EQ(ArgsOf("xdg-open"), Args{res::WebPageFor(res::kCmdHelp)});
}

// Keys already in the file are kept in place; saving adds CheckPeriodNum 0x0c (12) and
// CheckPeriodCombo 0, and the interface change adds Network 2.
TEST_F(ShellIntegration, HiveAfterASaveAndAnInterfaceChange) {
  WriteHive("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n"
            "\"AccelerateN\"=dword:ffffffff\n\"RunOtherApp\"=dword:00000000\n");
  Start();
  dialog->SavePreferences();
  dialog->networkIndex = 2;
  dialog->WriteNetworkPreference();
  EXPECT_EQ(Slurp(HivePath()),
            "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n"
            "\"AccelerateN\"=dword:ffffffff\n\"RunOtherApp\"=dword:00000000\n"
            "\"CheckPeriodNum\"=dword:0000000c\n\"CheckPeriodCombo\"=dword:00000000\n"
            "\"Network\"=dword:00000002\n");
}

// 0x1e (30) comes before the damaged line and is read; AccelerateN comes after it and is not, so
// the default 7 applies.
TEST_F(ShellIntegration, DamagedHiveIsKeptAndDefaultsApply) {
  const std::string damaged =
      "[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n\"CheckPeriodNum\"=dword:0000001e\n\xff\xfe garbage\n"
      "\"AccelerateN\"=dword:00000002\n";
  WriteHive(damaged);
  Start();
  EXPECT_EQ(dialog->checkPeriodNumText, "30");
  EXPECT_EQ(dialog->accelerateNText, "7");
  dialog->SavePreferences();
  dialog->networkIndex = 1;
  dialog->WriteNetworkPreference();
  // Saving must leave the damaged file byte for byte as it was.
  EXPECT_EQ(Slurp(HivePath()), damaged);
  EXPECT_TRUE(backend.messageBoxes.empty());
}

TEST_F(ShellIntegration, StartUpEntryAppearsAndDisappearsAndTheMarkFollowsIt) {
  Start();
  EXPECT_FALSE(RunAtStartupChecked());
  Command(res::kCmdRunAtStartup);
  ASSERT_TRUE(fs::exists(Autostart()));
  const std::string entry = Slurp(Autostart());
  // The entry runs Brivanta.lnk from the working folder with -tray.
  EXPECT_NE(entry.find("\nExec=" + (root_ / "work" / "Brivanta.lnk").string() + " -tray\n"), std::string::npos)
      << entry;
  EXPECT_TRUE(RunAtStartupChecked());

  fs::remove(Autostart());  // from outside
  EXPECT_FALSE(RunAtStartupChecked());
  // The check mark follows whether the file exists, not what it says; the next command then
  // removes the foreign entry.
  std::ofstream(Autostart()) << "[Desktop Entry]\nType=Application\nExec=/somewhere/else\n";
  EXPECT_TRUE(RunAtStartupChecked());
  Command(res::kCmdRunAtStartup);
  EXPECT_FALSE(fs::exists(Autostart()));
  EXPECT_FALSE(RunAtStartupChecked());
}

}  // namespace
