// The settings file shared by two copies of the program that save at the
// same moment, and a settings file in UTF-16LE as the profile functions of
// the program's home platform write it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/profile.h"
#include "platform/text_encoding.h"
#include "system/scratch_files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using scratch::Slurp;
using scratch::Spit;

class SettingsFileSharing : public ::testing::Test {
 protected:
  void SetUp() override {
    // tmpfs where there is one: each save syncs the file and its folder, and
    // these are thousands of saves.
    const std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/brv-ini-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    ini_ = root_ / "brivanta.ini";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
  fs::path ini_;
};

std::string KeyName(char writer, int i) { return std::string(1, writer) + std::to_string(i); }

// Two writers, each saving 25 keys of its own 200 times over: every key of
// both must be there at the end, with its writer's last value.
TEST_F(SettingsFileSharing, TwoWritersSavingAtOnceLoseNoKey) {
  constexpr int kKeys = 25;
  constexpr int kRounds = 200;
  // Other sections make each read-modify-replace take a while, as a real
  // file with comments and other programs' keys does.
  std::string filler = "; shared settings\n[other]\n";
  for (int i = 0; i < 2000; ++i) filler += "key" + std::to_string(i) + "=some value of the other program\n";
  Spit(ini_, filler);
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = ::fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      bool ok = true;
      for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kKeys; ++i) {
          ok = profile::WriteString(ini_, "main", KeyName("ab"[w], i), std::to_string(round)) && ok;
        }
      }
      ::_exit(ok ? 0 : 1);
    }
  }
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
  }
  for (char writer : {'a', 'b'}) {
    for (int i = 0; i < kKeys; ++i) {
      EXPECT_EQ(profile::ReadValue(ini_, "main", KeyName(writer, i)), std::to_string(kRounds - 1))
          << KeyName(writer, i);
    }
  }
  EXPECT_EQ(profile::ReadValue(ini_, "other", "key1999"), "some value of the other program");
}

TEST_F(SettingsFileSharing, Utf16FileIsReadAndWrittenBackInUtf16) {
  const std::string text = "; r\xC3\xA9glages\r\n[main]\r\nidleseconds=12\r\n[log]\r\nlogfile=C:\\journal \xE2\x9C\x93.log\r\n";
  Spit(ini_, *EncodeText(text, TextEncoding::kUtf16Le));
  EXPECT_EQ(profile::ReadInt(ini_, "main", "idleseconds", 10), 12);
  EXPECT_EQ(profile::ReadValue(ini_, "log", "logfile"), "C:\\journal \xE2\x9C\x93.log");
  ASSERT_TRUE(profile::WriteString(ini_, "main", "alwaysontop", "1"));
  ASSERT_TRUE(profile::WriteString(ini_, "filters", "filtertcp", "0"));
  const std::optional<DecodedText> saved = DecodeText(Slurp(ini_));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->encoding, TextEncoding::kUtf16Le);
  EXPECT_EQ(saved->text,
            "; r\xC3\xA9glages\r\n[main]\r\nidleseconds=12\r\nalwaysontop=1\r\n[log]\r\nlogfile=C:\\journal "
            "\xE2\x9C\x93.log\r\n\r\n[filters]\r\nfiltertcp=0\r\n");
  // A value with no UTF-16 form is refused rather than written damaged.
  const std::string before = Slurp(ini_);
  EXPECT_FALSE(profile::WriteString(ini_, "log", "logfile", "\xff"));
  EXPECT_EQ(Slurp(ini_), before);
}

}  // namespace
}  // namespace platform
