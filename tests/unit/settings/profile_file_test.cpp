// Profile files on disk: reads with their defaults and cuts, and writes
// that replace the file whole, keep its bytes, and respect read-only.
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>

#include "unit/settings/ini_test_support.h"

namespace {

namespace fs = std::filesystem;
using ini_test::ReadFile;
using ini_test::TempDir;
using ini_test::WriteFile;
namespace profile = platform::profile;

// Returns the file's inode number so a test can tell a file left in place from one replaced by a
// rename; a failed stat is recorded as a test failure and gives 0 from the zeroed struct.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

class ProfileFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string ini = dir / "app.ini";
};

TEST_F(ProfileFileTest, MissingFileGivesDefaultsAndFirstWriteCreatesItWithLf) {
  // A missing file gives each default, and reading it never creates it.
  EXPECT_EQ(profile::ReadInt(ini, "a", "k", -7), -7);
  std::array<char, 8> buf{};
  EXPECT_EQ(profile::ReadString(ini, "a", "k", "dflt", buf), 4u);
  EXPECT_STREQ(buf.data(), "dflt");
  EXPECT_FALSE(fs::exists(ini));

  ASSERT_TRUE(profile::WriteString(ini, "a", "k", "-1"));
  ASSERT_TRUE(profile::WriteString(ini, "b", "n", "x"));
  // The first write creates the file with LF endings, and a later new section is set off by a
  // blank line.
  EXPECT_EQ(ReadFile(ini), "[a]\nk=-1\n\n[b]\nn=x\n");
  EXPECT_EQ(profile::ReadInt(ini, "a", "k", 5), -1);
}

TEST_F(ProfileFileTest, IntegerReadOfWhatWasWritten) {
  // The smallest int is spelled -2147483647 - 1 because the literal 2147483648 does not fit in
  // int.
  for (int v : {0, 1, -1, 999, -2147483647 - 1, 2147483647}) {
    ASSERT_TRUE(profile::WriteString(ini, "s", "k", std::to_string(v)));
    EXPECT_EQ(profile::ReadInt(ini, "s", "k", 12345), v);
  }
}

TEST_F(ProfileFileTest, StringReadCutsToBufferLessOneAndDefaultsOnlyWhenAbsent) {
  WriteFile(ini, "[a]\nk=abcdef\nempty=\nutf=a\xC3\xA9z\n");
  struct Case {
    std::string key;
    std::size_t size;
    std::string expected;
  };
  // A buffer of n bytes keeps at most n - 1 bytes plus the zero: "aéz" is four bytes, so 3 gives
  // only "a" because the next two bytes are the one character é, while 4 gives "aé"; an empty
  // stored value is returned as it is, and only an absent key takes the default, itself cut to
  // fit.
  const Case cases[] = {
      {"k", 7, "abcdef"},       {"k", 4, "abc"},         {"k", 1, ""},
      {"empty", 8, ""},         {"absent", 8, "dflt"},   {"absent", 3, "df"},
      {"utf", 5, "a\xC3\xA9z"}, {"utf", 3, "a"},  // never half of "é"
      {"utf", 4, "a\xC3\xA9"},
  };
  for (const Case& c : cases) {
    // Prefilled with '#', so a byte the read failed to write would show up after the expected
    // text.
    std::string buf(c.size, '#');
    std::size_t n = profile::ReadString(ini, "a", c.key, "dflt", std::span<char>(buf));
    EXPECT_EQ(n, c.expected.size()) << c.key << " in " << c.size;
    EXPECT_EQ(std::string(buf.data()), c.expected) << c.key << " in " << c.size;
  }
  // An empty buffer takes nothing, not even the terminating zero, and the count is 0.
  EXPECT_EQ(profile::ReadString(ini, "a", "k", "dflt", std::span<char>()), 0u);
}

TEST_F(ProfileFileTest, WriteKeepsEveryOtherByteAndTheLineEndings) {
  const std::string before =
      "; settings\r\n[A]\r\nK = 1\r\nunknown=\xFF\xFE binary\r\n\r\n# c\r\n[z]\r\nq=2";
  WriteFile(ini, before);
  ASSERT_TRUE(profile::WriteString(ini, "a", "k", "22"));
  ASSERT_TRUE(profile::WriteString(ini, "a", "new", "n"));
  ASSERT_TRUE(profile::WriteString(ini, "y", "w", "3"));
  // The CRLF endings, the spellings "[A]" and "K = ", and the unknown bytes all survive; the new
  // key goes after the section's last key and before its blank line, and the unterminated last
  // line gets an ending before the new section is added.
  EXPECT_EQ(ReadFile(ini),
            "; settings\r\n[A]\r\nK = 22\r\nunknown=\xFF\xFE binary\r\nnew=n\r\n\r\n# c\r\n"
            "[z]\r\nq=2\r\n\r\n[y]\r\nw=3\r\n");
}

TEST_F(ProfileFileTest, ReadOnlyFileIsNeverChanged) {
  const std::string before = "[a]\nk=1\n";
  WriteFile(ini, before);
  fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Kept to show the file was not replaced by a rename either.
  ino_t inode = InodeOf(ini);
  EXPECT_EQ(profile::ReadInt(ini, "a", "k", 0), 1);
  EXPECT_FALSE(profile::WriteString(ini, "a", "k", "2"));
  EXPECT_FALSE(profile::WriteString(ini, "a", "k", "1"));  // even with nothing to change
  EXPECT_FALSE(profile::WriteString(ini, "b", "k", "2"));
  EXPECT_EQ(ReadFile(ini), before);
  EXPECT_EQ(InodeOf(ini), inode);
}

TEST_F(ProfileFileTest, ReadOnlyFolderIsNeverChanged) {
  const std::string before = "[a]\nk=1\n";
  WriteFile(ini, before);
  // With the folder read-only nothing can be created in it, so neither a replacement file nor a
  // new file can be made.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(profile::WriteString(ini, "a", "k", "2"));
  EXPECT_FALSE(profile::WriteString(dir / "other.ini", "a", "k", "2"));
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(ReadFile(ini), before);
  EXPECT_FALSE(fs::exists(dir / "other.ini"));
  // Only app.ini remains: the refused writes left no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(ProfileFileTest, ReplaceLeavesNoTemporaryFilesAndKeepsThePermissions) {
  WriteFile(ini, "[a]\nk=1\n");
  fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Each of the 20 writes replaces the file, so the permissions must be carried over to every
  // replacement.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(profile::WriteString(ini, "a", "k", std::to_string(i)));
  EXPECT_EQ(fs::status(ini).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A writer killed between naming its temporary file and renaming it leaves
// the file behind; the next writer removes it unless its process still runs.
TEST_F(ProfileFileTest, LeftoversOfDeadWritersAreSwept) {
  pid_t dead = ::fork();
  // The child exits at once and waitpid reaps it, so its pid names no running process.
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string deadLeftover = dir / (".app.ini.tmp-" + std::to_string(dead) + "-0");
  // This test's own pid, which is running, so this leftover must be kept.
  const std::string liveLeftover = dir / (".app.ini.tmp-" + std::to_string(::getpid()) + "-9");
  // Belongs to other.ini, so a write to app.ini leaves it alone even though its pid is dead.
  const std::string otherFile = dir / (".other.ini.tmp-" + std::to_string(dead) + "-0");
  // A pid too large, negative, zero, not all digits, or missing: none of these names is taken for
  // a leftover.
  const std::string oddNames[] = {dir / ".app.ini.tmp-99999999999999999999999-0",
                                  dir / ".app.ini.tmp--1-0", dir / ".app.ini.tmp-0-0",
                                  dir / ".app.ini.tmp-12x-0", dir / ".app.ini.tmp-"};
  for (const std::string& p : {deadLeftover, liveLeftover, otherFile}) WriteFile(p, "[a]\n");
  for (const std::string& p : oddNames) WriteFile(p, "[a]\n");
  ASSERT_TRUE(profile::WriteString(ini, "a", "k", "1"));
  EXPECT_FALSE(fs::exists(deadLeftover));
  EXPECT_TRUE(fs::exists(liveLeftover));
  EXPECT_TRUE(fs::exists(otherFile));
  for (const std::string& p : oddNames) EXPECT_TRUE(fs::exists(p)) << p;
}

TEST_F(ProfileFileTest, WriteThatChangesNothingLeavesTheFileAlone) {
  WriteFile(ini, "[a]\nk=1\n");
  ino_t inode = InodeOf(ini);
  // Section and key match regardless of case and the stored value already is "1", so the file is
  // not rewritten.
  EXPECT_TRUE(profile::WriteString(ini, "A", "K", "1"));
  EXPECT_EQ(InodeOf(ini), inode);
  EXPECT_TRUE(profile::WriteString(ini, "a", "k", "2"));
  EXPECT_NE(InodeOf(ini), inode);  // a real change is a new file renamed in
}

TEST_F(ProfileFileTest, SymbolicLinkIsFollowedAndKept) {
  fs::create_directory(dir / "real");
  WriteFile(dir / "real/app.ini", "[a]\nk=1\n");
  // A relative link is resolved against the link's own folder, here dir/real/app.ini.
  fs::create_symlink("real/app.ini", ini);
  ASSERT_TRUE(profile::WriteString(ini, "a", "k", "2"));
  EXPECT_TRUE(fs::is_symlink(ini));
  EXPECT_EQ(ReadFile(dir / "real/app.ini"), "[a]\nk=2\n");

  // A link to a file not made yet: the file is made where the link points.
  const std::string dangling = dir / "new.ini";
  fs::create_symlink("real/new.ini", dangling);
  ASSERT_TRUE(profile::WriteString(dangling, "a", "k", "3"));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(ReadFile(dir / "real/new.ini"), "[a]\nk=3\n");
}

TEST_F(ProfileFileTest, PathThatIsNotAFileReadsDefaultsAndIsNotWritten) {
  fs::create_directory(ini);
  EXPECT_EQ(profile::ReadInt(ini, "a", "k", 3), 3);
  EXPECT_FALSE(profile::WriteString(ini, "a", "k", "2"));
  // A directory at the settings path reads as defaults, refuses writes and stays a directory; an
  // empty path and a path in a missing folder fail the same way.
  EXPECT_TRUE(fs::is_directory(ini));
  EXPECT_EQ(profile::ReadInt("", "a", "k", 4), 4);
  EXPECT_FALSE(profile::WriteString("", "a", "k", "2"));
  EXPECT_FALSE(profile::WriteString(dir / "missing/app.ini", "a", "k", "2"));
}

TEST_F(ProfileFileTest, RefusedValueLeavesTheFileAlone) {
  const std::string before = "[a]\nk=1\n";
  WriteFile(ini, before);
  // The newline in the value would start a new section, so the whole write is refused.
  EXPECT_FALSE(profile::WriteString(ini, "a", "k", "2\n[evil]\nx=1"));
  EXPECT_EQ(ReadFile(ini), before);
}

}  // namespace
