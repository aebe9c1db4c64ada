// The hive as people's setups leave it: a symbolic link into a dotfile
// repository, a read-only file, a stale hard link where the temporary file
// goes, an export in UTF-16LE with other programs' sections; and a hive that
// cannot be used, said once on standard error.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "platform/services.h"
#include "platform/text_encoding.h"
#include "system/scratch_files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using scratch::Slurp;
using scratch::Spit;

const std::string kHive =
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n"
    "\"Network\"=dword:00000002\n";

class HiveSetups : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch::MakeTempFolder("brv-hive-setup");
    ASSERT_FALSE(root_.empty());
    hive_ = root_ / "config" / "brivanta" / "registry.reg";
    fs::create_directories(hive_.parent_path());
    registry_ = MakeHiveRegistry((root_ / "config").string());
    installed_ = std::make_unique<ScopedService<Registry>>(*registry_);
  }
  void TearDown() override {
    installed_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  long SetNetwork(std::uint32_t value) {
    RegKey key;
    const long rc = key.Create("SOFTWARE\\Brivanta");
    return rc != kRegSuccess ? rc : key.SetDword("Network", value);
  }
  std::uint32_t Network() {
    RegKey key;
    std::uint32_t v = 0xFFFF;
    if (key.Open("SOFTWARE\\Brivanta", RegAccess::kQueryValue) == kRegSuccess) {
      key.Query("Network", std::as_writable_bytes(std::span(&v, 1)));
    }
    return v;
  }

  fs::path root_;
  fs::path hive_;
  std::unique_ptr<Registry> registry_;
  std::unique_ptr<ScopedService<Registry>> installed_;
};

TEST_F(HiveSetups, SymbolicLinkIsWrittenThroughAndKept) {
  const struct {
    const char* what;
    bool target_exists;
  } cases[] = {{"link to a hive", true}, {"dangling link", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = root_ / "dotfiles" / c.what / "registry.reg";
    fs::create_directories(target.parent_path());
    if (c.target_exists) Spit(target, kHive);
    fs::remove(hive_);
    fs::create_symlink(fs::relative(target, hive_.parent_path()), hive_);
    EXPECT_EQ(SetNetwork(7), kRegSuccess);
    EXPECT_TRUE(fs::is_symlink(hive_));
    EXPECT_NE(Slurp(target).find("\"Network\"=dword:00000007"), std::string::npos) << Slurp(target);
    EXPECT_EQ(Network(), 7u);
  }
}

TEST_F(HiveSetups, ReadOnlyHiveIsNeverWritten) {
  Spit(hive_, kHive);
  fs::permissions(hive_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Root may write any file; a hive without a write bit is still left alone.
  EXPECT_EQ(SetNetwork(9), kRegAccessDenied);
  EXPECT_EQ(Slurp(hive_), kHive);
  EXPECT_EQ(Network(), 2u);
}

TEST_F(HiveSetups, StaleTemporaryFileIsNeverWrittenThrough) {
  Spit(hive_, kHive);
  const fs::path elsewhere = root_ / "elsewhere";
  Spit(elsewhere, "someone else's file\n");
  fs::create_hard_link(elsewhere, hive_.string() + ".tmp");
  ASSERT_EQ(SetNetwork(5), kRegSuccess);
  EXPECT_EQ(Slurp(elsewhere), "someone else's file\n");
  EXPECT_EQ(Network(), 5u);
  fs::remove(hive_.string() + ".tmp");
  fs::create_symlink(elsewhere, hive_.string() + ".tmp");
  ASSERT_EQ(SetNetwork(6), kRegSuccess);
  EXPECT_EQ(Slurp(elsewhere), "someone else's file\n");
  EXPECT_EQ(Network(), 6u);
}

// The registry editor's export form: UTF-16LE with a byte-order mark, CRLF,
// sections of other roots and deletion lines.
TEST_F(HiveSetups, Utf16ExportIsReadAndWrittenBackInUtf16) {
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvel]\r\n"
      "\"Install Path\"=\"C:\\\\Programme\\\\Quorvel \xE2\x9C\x93\"\r\n\r\n"
      "[-HKEY_CURRENT_USER\\SOFTWARE\\Brivanta\\Old]\r\n\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\r\n"
      "\"Stale\"=-\r\n"
      "\"Network\"=dword:00000002\r\n";
  Spit(hive_, *EncodeText(text, TextEncoding::kUtf16Le));
  EXPECT_EQ(Network(), 2u);
  ASSERT_EQ(SetNetwork(3), kRegSuccess);
  const std::optional<DecodedText> saved = DecodeText(Slurp(hive_));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->encoding, TextEncoding::kUtf16Le);
  std::string expected = text;
  expected.replace(expected.find("dword:00000002"), 14, "dword:00000003");
  EXPECT_EQ(saved->text, expected);
}

// Every read and write looks at the hive again; the user hears about a hive
// that cannot be used once, with the reason and the path.
TEST_F(HiveSetups, UnusableHiveIsReportedOnceOnStandardError) {
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"damaged text", kHive + "not a registry line\n", "line 5"},
      {"damaged UTF-16", std::string("\xFF\xFE\x41\x00\x00\xDC", 6), "UTF-16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Spit(hive_, c.bytes);
    std::unique_ptr<Registry> fresh = MakeHiveRegistry((root_ / "config").string());
    ScopedService<Registry> use(*fresh);
    const fs::path log = root_ / "stderr.log";
    const int saved = ::dup(2);
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    for (int i = 0; i < 3; ++i) {
      Network();
      EXPECT_NE(SetNetwork(4), kRegSuccess);
    }
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_EQ(Slurp(hive_), c.bytes);
    const std::string said = Slurp(log);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(hive_.string()), std::string::npos) << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace platform
