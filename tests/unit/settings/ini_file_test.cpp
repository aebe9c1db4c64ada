// Where the settings file lives, and the typed reads and writes over it.
#include "settings/IniFile.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/module.h"
#include "unit/settings/ini_test_support.h"

namespace {

namespace fs = std::filesystem;
using ini_test::ReadFile;
using ini_test::TempDir;
using ini_test::WriteFile;

// Only the part after the last dot of the final path component is replaced: "monitor.exe.bak"
// keeps ".exe", a dot in a folder such as "net.old" is never taken as an extension, a bare
// trailing dot is dropped, and an empty executable path gives an empty settings path.
TEST(IniPathFor, ExtensionOfTheFileNameIsReplaced) {
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/tools/monitor", "/opt/tools/monitor.ini"},
      {"/opt/tools/monitor.exe", "/opt/tools/monitor.ini"},
      {"/opt/tools/monitor.exe.bak", "/opt/tools/monitor.exe.ini"},
      {"/opt/net.old/monitor", "/opt/net.old/monitor.ini"},
      {"/opt/net.old/monitor.bin", "/opt/net.old/monitor.ini"},
      {"/opt/tools/monitor.", "/opt/tools/monitor.ini"},
      {"monitor", "monitor.ini"},
      {"/opt/zoë.d/мон.exe", "/opt/zoë.d/мон.ini"},
      {"", ""},
  };
  for (const auto& [exe, ini] : cases) EXPECT_EQ(CIniFile::IniPathFor(exe), ini) << exe;
}

TEST(IniPathFor, PathWithoutRoomForTheExtensionHasNoSettingsFile) {
  // The folder takes 302 bytes, so the helper below can aim each path at an exact total length.
  const std::string folder = "/" + std::string(300, 'd') + "/";
  auto exeOfLength = [&](std::size_t n, std::string_view ext) {
    // Pads with 'x' so the whole path is exactly n bytes and ends in ext; n must be at least the
    // folder length plus the extension length.
    return folder + std::string(n - folder.size() - ext.size(), 'x') + std::string(ext);
  };
  // The settings path and its terminating zero must fit in 500 bytes.
  EXPECT_EQ(CIniFile::IniPathFor(exeOfLength(495, "")).size(), 499u);
  // With no extension ".ini" is appended, so 496 + 4 = 500 bytes, and the terminating zero makes
  // 501.
  EXPECT_EQ(CIniFile::IniPathFor(exeOfLength(496, "")), "");
  // Replacing ".exe" with ".ini" keeps the length at 499, so this path still fits.
  EXPECT_EQ(CIniFile::IniPathFor(exeOfLength(499, ".exe")).size(), 499u);
  // A path that did not fit whole would name some other file.
  EXPECT_EQ(CIniFile::IniPathFor(exeOfLength(500, ".exe")), "");
}

TEST(IniPathFor, DefaultIsNextToTheRunningExecutable) {
  std::string exe = platform::ModuleFileName();
  ASSERT_FALSE(exe.empty());
  // Compared as files rather than strings, since the two paths may spell the same executable
  // differently.
  EXPECT_TRUE(fs::equivalent(exe, "/proc/self/exe"));
  EXPECT_EQ(CIniFile().iniPath, CIniFile::IniPathFor(exe));
}

TEST(CurrentDirectory, IsTheWorkingFolder) {
  EXPECT_EQ(platform::CurrentDirectory(), fs::current_path().string());
}

class IniFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  // dir is declared first, so it exists before file is built from a path inside it; "app.bin"
  // gives the settings path "app.ini".
  CIniFile file{dir / "app.bin"};
};

TEST_F(IniFileTest, TypedReadsAndWritesRoundTrip) {
  EXPECT_EQ(file.iniPath, dir / "app.ini");
  EXPECT_TRUE(file.WriteInt("s", "neg", -1));
  EXPECT_TRUE(file.WriteUnsigned("s", "big", 4294967295u));
  EXPECT_TRUE(file.WriteString("s", "text", "hello"));
  EXPECT_EQ(ReadFile(file.iniPath), "[s]\nneg=-1\nbig=4294967295\ntext=hello\n");
  EXPECT_EQ(file.ReadInt("s", "neg", 0), -1);
  EXPECT_EQ(file.ReadUnsigned("s", "big", 0), 4294967295u);
  std::array<char, 16> buf{};
  EXPECT_EQ(file.ReadString("s", "text", "", buf), 5u);
  EXPECT_STREQ(buf.data(), "hello");
}

TEST_F(IniFileTest, UnsignedReadConvertsTheText) {
  WriteFile(file.iniPath,
            "[s]\nempty=\nletters=abc\ntrailing=12abc\nneg=-5\nspaced=  7\nhuge=99999999999\n");
  const std::pair<std::string, unsigned> cases[] = {
      {"absent", 10u}, {"empty", 0u},  {"letters", 0u},          {"trailing", 12u},
      {"neg", 0u},     {"spaced", 7u}, {"huge", 4294967295u},
  };
  // An absent key gives the default 10, but a present key with no leading digits gives 0; leading
  // blanks are skipped, trailing text is ignored, a sign gives 0, and values past 32 bits stop at
  // 4294967295.
  for (const auto& [key, expected] : cases) EXPECT_EQ(file.ReadUnsigned("s", key, 10), expected) << key;
}

TEST(IniFileWithoutPath, ReadsDefaultsAndWritesNothing) {
  TempDir dir;
  // A 600-byte file name leaves no room for the settings path, so iniPath is empty.
  CIniFile file{dir / (std::string(600, 'x'))};
  EXPECT_EQ(file.iniPath, "");
  EXPECT_EQ(file.ReadInt("s", "k", 42), 42);
  EXPECT_EQ(file.ReadUnsigned("s", "k", 10), 10u);
  std::array<char, 4> buf{};
  // A 4-byte buffer holds three characters and the zero, so the default is cut to "def".
  EXPECT_EQ(file.ReadString("s", "k", "default", buf), 3u);
  EXPECT_STREQ(buf.data(), "def");
  EXPECT_FALSE(file.WriteInt("s", "k", 1));
  EXPECT_FALSE(file.WriteString("s", "k", "v"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
