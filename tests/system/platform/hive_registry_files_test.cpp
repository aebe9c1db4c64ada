// The registry on real files in a temporary configuration folder: the hive's
// text, concurrent writers, writers killed mid-write, damaged hives and the
// autostart entries behind the start-up key.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/hive.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "system/scratch_files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using scratch::Slurp;
using scratch::Spit;

// Each test gets a fresh temporary folder and a hive registry over its config folder, installed as
// the Registry service for the test's RegKey objects; TearDown removes the service before deleting
// the folder.
class HiveFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch::MakeTempFolder("brv-hive");
    ASSERT_FALSE(root_.empty());
    config_ = root_ / "config";
    // Not created here; HiveTextAfterSteps checks that opening alone leaves it absent.
    hive_path_ = config_ / "brivanta" / "registry.reg";
    registry_ = MakeHiveRegistry(config_.string());
    installed_ = std::make_unique<ScopedService<Registry>>(*registry_);
  }
  void TearDown() override {
    installed_.reset();
    std::error_code ec;
    // The error_code overload makes a failed removal not throw.
    fs::remove_all(root_, ec);
  }

  // Returns fallback when the key cannot be opened; the tests also rely on a missing value leaving
  // v at fallback, as AccelerateN reads 7 in DamagedHiveIsNeverClobbered.
  std::uint32_t ReadDword(std::string_view key, std::string_view name, std::uint32_t fallback) {
    RegKey k;
    if (k.Open(key, RegAccess::kQueryValue) != kRegSuccess) return fallback;
    std::uint32_t v = fallback;
    k.Query(name, std::as_writable_bytes(std::span(&v, 1)));
    return v;
  }

  fs::path root_;
  fs::path config_;
  fs::path hive_path_;
  std::unique_ptr<Registry> registry_;
  std::unique_ptr<ScopedService<Registry>> installed_;
};

TEST_F(HiveFiles, HiveTextAfterSteps) {
  RegKey key;
  EXPECT_EQ(key.Open("SOFTWARE\\Brivanta", RegAccess::kQueryValue), kRegNotFound);
  EXPECT_FALSE(fs::exists(hive_path_)) << "opening must not create anything";

  ASSERT_EQ(key.Create("SOFTWARE\\Brivanta"), kRegSuccess);
  // Create alone already saves the file: header, blank line and an empty section.
  EXPECT_EQ(Slurp(hive_path_), "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n");
  // 12 is stored as eight lowercase hex digits, dword:0000000c.
  EXPECT_EQ(key.SetDword("CheckPeriodNum", 12), kRegSuccess);
  EXPECT_EQ(key.SetDword("CheckPeriodCombo", 0), kRegSuccess);
  EXPECT_EQ(key.SetDword("AccelerateN", 7), kRegSuccess);
  EXPECT_EQ(key.SetDword("Network", 2), kRegSuccess);
  // Names match without regard to case: the value becomes 3 but keeps its first spelling, Network,
  // and its place.
  EXPECT_EQ(key.SetDword("network", 3), kRegSuccess);  // same value, other case
  EXPECT_EQ(key.Delete("CheckPeriodCombo"), kRegSuccess);
  key.Close();
  RegKey client;
  // A second key is added as its own section after a blank line; values appear in the order they
  // were first set.
  ASSERT_EQ(client.Create("SOFTWARE\\Quorvel"), kRegSuccess);
  EXPECT_EQ(client.SetString("Install Path", "/opt/Quorvel"), kRegSuccess);

  EXPECT_EQ(Slurp(hive_path_),
            "Windows Registry Editor Version 5.00\n"
            "\n[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n"
            "\"CheckPeriodNum\"=dword:0000000c\n"
            "\"AccelerateN\"=dword:00000007\n"
            "\"Network\"=dword:00000003\n"
            "\n[HKEY_CURRENT_USER\\SOFTWARE\\Quorvel]\n"
            "\"Install Path\"=\"/opt/Quorvel\"\n");
  EXPECT_FALSE(fs::exists(hive_path_.string() + ".tmp"));
  // The saved hive carries no read bit for others.
  EXPECT_EQ(fs::status(hive_path_).permissions() & fs::perms::others_read, fs::perms::none);
}

TEST_F(HiveFiles, ChangesFromOutsideAreSeenByOpenKeys) {
  RegKey key;
  ASSERT_EQ(key.Create("SOFTWARE\\Brivanta"), kRegSuccess);
  // A whole-file rewrite from outside in REGEDIT4 form, after the key is already open.
  Spit(hive_path_, "REGEDIT4\n[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n\"RunOtherApp\"=dword:00000005\n");
  EXPECT_EQ(ReadDword("SOFTWARE\\Brivanta", "RunOtherApp", 0), 5u);
  EXPECT_EQ(key.SetDword("Network", 1), kRegSuccess);
  // The write re-reads the file, so RunOtherApp survives the save.
  EXPECT_EQ(ReadDword("SOFTWARE\\Brivanta", "RunOtherApp", 0), 5u) << "a write keeps what others wrote";
}

TEST_F(HiveFiles, UserRegistryFollowsXdgConfigHome) {
  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  // Copied because a later setenv may invalidate the pointer getenv returned.
  const std::string saved = old_xdg ? old_xdg : "";
  ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  EXPECT_EQ(UserConfigDir(), config_.string());
  ::setenv("XDG_CONFIG_HOME", "relative/not/allowed", 1);
  ::setenv("HOME", root_.c_str(), 1);
  // A relative XDG_CONFIG_HOME is ignored and HOME/.config used instead.
  EXPECT_EQ(UserConfigDir(), (root_ / ".config").string());
  if (old_xdg) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
}

// A hive that cannot be parsed to its end is never rewritten: writes fail,
// the bytes stay, and reads see what came before the damage.
TEST_F(HiveFiles, DamagedHiveIsNeverClobbered) {
  // Damage after a good Network line: a stray text line, an unclosed section header, raw bytes
  // inside a string value, and a line of 1 << 20 (1048576) characters.
  const std::string damaged[] = {
      "[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n\"Network\"=dword:00000002\ngarbage here\n\"AccelerateN\"=dword:1\n",
      "[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n\"Network\"=dword:00000002\n[HKEY_CURRENT_USER\\SOFTWARE\\X\n",
      "[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n\"Network\"=dword:00000002\n\"Bad\"=\"\xff\xfe\"\n",
      "[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n\"Network\"=dword:00000002\n" + std::string(1 << 20, 'z') + "\n",
  };
  for (const std::string& text : damaged) {
    Spit(hive_path_, text);
    RegKey key;
    // Opening with full access still succeeds; the refusal comes only when writing.
    ASSERT_EQ(key.Open("SOFTWARE\\Brivanta", RegAccess::kAllAccess), kRegSuccess);
    EXPECT_EQ(ReadDword("SOFTWARE\\Brivanta", "Network", 0), 2u);
    // AccelerateN lies past the damage, so it is never read and the fallback 7 stays.
    EXPECT_EQ(ReadDword("SOFTWARE\\Brivanta", "AccelerateN", 7), 7u);
    EXPECT_EQ(key.SetDword("Network", 9), kRegBadStore);
    EXPECT_EQ(key.Delete("Network"), kRegBadStore);
    RegKey other;
    EXPECT_EQ(other.Create("SOFTWARE\\New"), kRegBadStore);
    EXPECT_EQ(Slurp(hive_path_), text);
  }
}

TEST_F(HiveFiles, UnusableConfigFolderMakesWritesFail) {
  Spit(root_ / "not-a-folder", "x");
  // The config path runs through a regular file, so its folders can never be created.
  auto registry = MakeHiveRegistry((root_ / "not-a-folder" / "config").string());
  ScopedService<Registry> use(*registry);
  RegKey key;
  EXPECT_NE(key.Create("SOFTWARE\\Brivanta"), kRegSuccess);
  EXPECT_EQ(key.Open("SOFTWARE\\Brivanta", RegAccess::kQueryValue), kRegNotFound);
  // The start-up key opens even here, but storing under it fails and leaves nothing behind.
  ASSERT_EQ(key.Open(kRunKey, RegAccess::kAllAccess), kRegSuccess);
  EXPECT_NE(key.SetString("Brivanta", "\"/x/Brivanta.lnk\" -tray"), kRegSuccess);
  EXPECT_EQ(key.Query("Brivanta", nullptr, nullptr, nullptr), kRegNotFound);
}

// Takes from this process the two capabilities that let root read and
// write past file permissions, so that a read-only folder binds it as it
// binds any user.
bool DropPermissionOverrides() {
  // With the version 3 header each set spans _LINUX_CAPABILITY_U32S_3 32-bit words; pid 0 names
  // the calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    // Both capabilities fall in word 0: CAP_DAC_OVERRIDE (1) gives bit 0x2 and CAP_DAC_READ_SEARCH
    // (2) gives bit 0x4.
    const std::uint32_t bit = 1u << (cap % 32);
    data[cap / 32].effective &= ~bit;
    data[cap / 32].permitted &= ~bit;
    data[cap / 32].inheritable &= ~bit;
  }
  // Removing bits from all three sets needs no privilege.
  return ::syscall(SYS_capset, &header, data) == 0;
}

TEST_F(HiveFiles, ReadOnlyConfigFolderMakesWritesFail) {
  fs::create_directories(config_ / "brivanta");
  // Owner may list and enter but not create files.
  fs::permissions(config_ / "brivanta", fs::perms::owner_read | fs::perms::owner_exec);
  // The write runs in a child without the overrides (the suite runs as root).
  constexpr int kCannotDrop = 100;
  // Only the child loses the capabilities, so the parent can still restore permissions and clean
  // up.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child's exit status carries the registry's return code in its low 8 bits; 100 has to
    // differ from kRegAccessDenied for the two outcomes to be told apart.
    if (!DropPermissionOverrides()) ::_exit(kCannotDrop);
    RegKey key;
    ::_exit(static_cast<int>(key.Create("SOFTWARE\\Brivanta")));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Permissions are restored before any assertion can return early, so TearDown can remove the
  // folder.
  fs::permissions(config_ / "brivanta", fs::perms::owner_all);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_NE(WEXITSTATUS(status), kCannotDrop) << "could not drop the capabilities";
  EXPECT_EQ(WEXITSTATUS(status), kRegAccessDenied);
  EXPECT_FALSE(fs::exists(hive_path_));
}

// Each of two processes adds 1000 values of its own, one write at a time;
// the lock around read-modify-write keeps every one of them.
TEST_F(HiveFiles, TwoWritersLoseNothing) {
  constexpr int kWrites = 1000;
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = ::fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      // Each child builds its own registry over the same folder, so only the file and its lock are
      // shared; exit code 2 or 3 marks a failed create or write.
      auto registry = MakeHiveRegistry(config_.string());
      RegHandle key = 0;
      if (registry->CreateKey("SOFTWARE\\Brivanta", &key) != kRegSuccess) ::_exit(2);
      for (int i = 0; i < kWrites; ++i) {
        const std::string name = "P" + std::to_string(p) + "_" + std::to_string(i);
        if (registry->SetValue(key, name, RegValue{RegType::kDword, DwordBytes(i)}) != kRegSuccess) ::_exit(3);
      }
      ::_exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // complete means the parse reached the end of the file; 2 × 1000 = 2000 values must all be
  // there.
  const ParsedHive parsed = ParseHive(Slurp(hive_path_));
  ASSERT_TRUE(parsed.complete);
  const HiveKey* key = parsed.hive.Find("SOFTWARE\\Brivanta");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->values.size(), 2u * kWrites);
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < kWrites; ++i) {
      const RegValue* v = key->Find("P" + std::to_string(p) + "_" + std::to_string(i));
      ASSERT_NE(v, nullptr) << p << " " << i;
      EXPECT_EQ(*v, (RegValue{RegType::kDword, DwordBytes(i)}));
    }
  }
}

// A writer killed at any moment leaves the old hive or the new one, never a
// mix, and its lock goes with it.
TEST_F(HiveFiles, KilledWriterNeverLeavesATornHive) {
  {
    RegKey key;
    ASSERT_EQ(key.Create("SOFTWARE\\Brivanta"), kRegSuccess);
    // A hive of some size, so a write takes long enough to be interrupted.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(key.SetString("Pad" + std::to_string(i), std::string(200, 'p')), kRegSuccess);
  }
  // Each round's writer counts in a value of its own, so a value left
  // from an earlier round cannot stand in for this one's.
  const auto writerValue = [this](std::uint32_t round) -> std::optional<std::uint32_t> {
    const ParsedHive parsed = ParseHive(Slurp(hive_path_));
    const HiveKey* key = parsed.hive.Find("SOFTWARE\\Brivanta");
    const RegValue* v = key ? key->Find("Counter" + std::to_string(round)) : nullptr;
    if (v == nullptr || v->data.size() != 4) return std::nullopt;
    std::uint32_t n = 0;
    std::memcpy(&n, v->data.data(), 4);
    return n;
  };
  for (std::uint32_t round = 0; round < 20; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto registry = MakeHiveRegistry(config_.string());
      RegHandle key = 0;
      registry->CreateKey("SOFTWARE\\Brivanta", &key);
      const std::string name = "Counter" + std::to_string(round);
      // The writer loops forever and ignores return codes; SIGKILL is its only end.
      for (std::uint32_t i = 0;; ++i) registry->SetValue(key, name, RegValue{RegType::kDword, DwordBytes(i)});
    }
    // The kill falls once the writer is in its run of saves, at a moment
    // that moves from round to round. A slow machine only delays the start.
    std::optional<std::uint32_t> seen;
    // Up to 10000 waits of 1 ms for this round's first save to appear.
    for (int i = 0; i < 10000 && !seen; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      seen = writerValue(round);
    }
    // An extra delay of (round × 7) mod 40 ms: 0 in round 0, 21 in round 3, 2 in round 6.
    std::this_thread::sleep_for(std::chrono::milliseconds((round * 7) % 40));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked only after the child is reaped, so a failure never leaves it running.
    ASSERT_TRUE(seen) << "round " << round << ": the writer never saved";

    const ParsedHive parsed = ParseHive(Slurp(hive_path_));
    ASSERT_TRUE(parsed.complete) << "round " << round << ", bad line " << parsed.bad_line;
    const HiveKey* key = parsed.hive.Find("SOFTWARE\\Brivanta");
    ASSERT_NE(key, nullptr);
    EXPECT_NE(key->Find("Pad199"), nullptr);
    const std::optional<std::uint32_t> last = writerValue(round);
    ASSERT_TRUE(last) << "round " << round << ": the killed writer's value is gone";
    // The last count must not be below one already seen in the file.
    EXPECT_GE(*last, *seen) << "round " << round << ": the hive went back to an older save";
    // And the next writer is not locked out.
    RegKey next;
    ASSERT_EQ(next.Open("SOFTWARE\\Brivanta", RegAccess::kAllAccess), kRegSuccess);
    // Succeeding here shows the killed writer's lock went with it.
    EXPECT_EQ(next.SetDword("After", round), kRegSuccess);
  }
}

class AutostartFiles : public HiveFiles {
 protected:
  // Each start-up value maps to config/autostart/<name>.desktop.
  fs::path Entry(std::string_view name) { return config_ / "autostart" / (std::string(name) + ".desktop"); }
};

TEST_F(AutostartFiles, ValueIsAnAutostartEntry) {
  RegKey run;
  ASSERT_EQ(run.Open(kRunKey, RegAccess::kAllAccess), kRegSuccess);
  EXPECT_EQ(run.Query("Brivanta", nullptr, nullptr, nullptr), kRegNotFound);

  const std::string command = "\"/home/u/my tools/Brivanta.lnk\" -tray";
  ASSERT_EQ(run.SetString("Brivanta", command), kRegSuccess);
  ASSERT_TRUE(fs::exists(Entry("Brivanta")));
  const std::string text = Slurp(Entry("Brivanta"));
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=\"/home/u/my tools/Brivanta.lnk\" -tray\n"), std::string::npos) << text;
  // Start-up values are stored only as autostart entries, never in the hive.
  EXPECT_FALSE(fs::exists(hive_path_)) << "the start-up key lives in autostart only";

  char buffer[256] = {};
  std::uint32_t size = sizeof buffer;
  RegType type = RegType::kNone;
  // Looked up as "brivanta", the "Brivanta" entry is still found.
  ASSERT_EQ(run.Query("brivanta", &type, reinterpret_cast<std::byte*>(buffer), &size), kRegSuccess);
  EXPECT_EQ(type, RegType::kString);
  EXPECT_EQ(std::string(buffer), command);
  // The size counts the terminating null byte: the command's length plus one.
  EXPECT_EQ(size, command.size() + 1);

  EXPECT_EQ(run.Delete("Brivanta"), kRegSuccess);
  EXPECT_FALSE(fs::exists(Entry("Brivanta")));
  EXPECT_EQ(run.Delete("Brivanta"), kRegNotFound);
}

TEST_F(AutostartFiles, EntriesAddedOrRemovedOutsideAreSeen) {
  RegKey run;
  ASSERT_EQ(run.Open(kRunKey, RegAccess::kQueryValue), kRegSuccess);
  Spit(Entry("Brivanta"), "[Desktop Entry]\nType=Application\nExec=/usr/bin/true\n");
  EXPECT_EQ(run.Query("Brivanta", nullptr, nullptr, nullptr), kRegSuccess);
  char buffer[64] = {};
  ASSERT_EQ(run.Query("Brivanta", std::as_writable_bytes(std::span(buffer))), kRegSuccess);
  // The value read back is the text after Exec=.
  EXPECT_STREQ(buffer, "/usr/bin/true");
  fs::remove(Entry("Brivanta"));
  EXPECT_EQ(run.Query("Brivanta", nullptr, nullptr, nullptr), kRegNotFound);
  // An empty file written by hand still counts as present.
  Spit(Entry("Brivanta"), "");
  EXPECT_EQ(run.Query("Brivanta", nullptr, nullptr, nullptr), kRegSuccess);
}

TEST_F(AutostartFiles, NamesAndCommandsThatCannotBeStoredSafely) {
  RegKey run;
  ASSERT_EQ(run.Open(kRunKey, RegAccess::kAllAccess), kRegSuccess);
  // Names with a slash, a leading dot or no characters are refused, so no entry can land outside
  // the autostart folder or be hidden.
  for (const char* name : {"../escape", "a/b", ".hidden", ""}) {
    EXPECT_EQ(run.SetString(name, "/bin/true"), kRegInvalidParameter) << name;
  }
  // A newline would put a second Exec line into the entry; this, an empty command and a non-string
  // type are refused as invalid data.
  EXPECT_EQ(run.SetString("Brivanta", "/bin/true\nExec=/bin/evil"), kRegInvalidData);
  EXPECT_EQ(run.SetString("Brivanta", ""), kRegInvalidData);
  EXPECT_EQ(run.SetDword("Brivanta", 1), kRegInvalidData);
  EXPECT_FALSE(fs::exists(config_ / "escape.desktop"));
  EXPECT_FALSE(fs::exists(Entry("Brivanta")));
  RegKey read_only;
  ASSERT_EQ(read_only.Open(kRunKey, RegAccess::kQueryValue), kRegSuccess);
  // A key opened with query access only is refused even for a valid command.
  EXPECT_EQ(read_only.SetString("Brivanta", "/bin/true"), kRegAccessDenied);
}

}  // namespace
}  // namespace platform
