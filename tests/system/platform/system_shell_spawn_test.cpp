// Starting programs and pages for real: fake executables in a temporary
// folder record the arguments and the folder they were started with.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell.h"
#include "system/scratch_files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using scratch::Args;
using scratch::AwaitFile;
using scratch::Slurp;

// The zombie children of this process, from /proc.
int Zombies() {
  // Only numeric /proc entries are processes; each one's stat is read to find its state and
  // parent, and only zombies whose parent is this process are counted.
  int count = 0;
  const std::string me = std::to_string(::getpid());
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = Slurp(e.path() / "stat");
    // The command name sits in parentheses and may itself hold spaces or ')', so the fields after
    // it are located from the last ')'. A process that exits before its stat is read gives an
    // empty text, which has no ')' and is skipped.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // close + 2 steps over the ')' and the space after it, so the state comes first and the parent
    // pid second.
    std::istringstream rest(stat.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (state == "Z" && ppid == me) ++count;
  }
  return count;
}

// SetUp changes the current folder and PATH, both shared by the whole process, so TearDown must
// put them back. PATH lists bin_ ahead of /usr/bin and /bin, so fake programs there are found
// first.
class ShellSpawn : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch::MakeTempFolder("brv-shell");
    ASSERT_FALSE(root_.empty());
    bin_ = root_ / "bin";
    work_ = root_ / "work";
    out_ = root_ / "out";
    fs::create_directories(bin_);
    fs::create_directories(work_);
    fs::create_directories(out_);
    old_cwd_ = fs::current_path();
    // Relative program names and the default working folder of each started program resolve
    // against work_.
    fs::current_path(work_);
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    ::setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
    shell_ = MakeLinuxShell();
  }
  void TearDown() override {
    // The old folder comes back before root_, which holds the current folder, is deleted.
    fs::current_path(old_cwd_);
    ::setenv("PATH", old_path_.c_str(), 1);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A program that records its arguments (NUL-separated) in out/<tag>.args,
  // its working folder in out/<tag>.pwd and its open files in out/<tag>.fds.
  fs::path FakeProgram(const fs::path& where, const std::string& tag) {
    const std::string o = (out_ / tag).string();
    // Each record is written under a name ending in the script's pid and renamed into place, so
    // AwaitFile never reads half a file and concurrent runs with one tag never share a temporary
    // name. The argument record is renamed last, so once ArgsOf returns, the .fds and .pwd records
    // already exist.
    scratch::WriteScript(where, "ls -l /proc/$$/fd > '" + o + ".fds.$$' 2>&1\n"
                                "pwd > '" + o + ".pwd.$$'\n"
                                "mv '" + o + ".fds.$$' '" + o + ".fds'; mv '" + o + ".pwd.$$' '" + o + ".pwd'\n" +
                                scratch::RecordArguments(out_ / (tag + ".args")));
    return where;
  }

  // AwaitFile polls up to 500 times at 20 ms, about ten seconds, and gives nullopt if the record
  // never appears.
  std::optional<Args> ArgsOf(const std::string& tag) { return scratch::AwaitArguments(out_ / (tag + ".args")); }

  fs::path root_, bin_, work_, out_, old_cwd_;
  std::string old_path_;
  std::unique_ptr<Shell> shell_;
};

TEST_F(ShellSpawn, UpdaterGetsExactlyFiveArguments) {
  FakeProgram(bin_ / "UpdateApp.exe", "updater");
  // The tests count any result above 32 as a successful start. The five quoted words must arrive
  // as five separate arguments with their quotes removed.
  const auto r = shell_->Execute("open", "UpdateApp.exe",
                                 "\"Brivanta\" \"7\" \"3.7.0\" \"update.example.com\" \"false\"", "",
                                 ShowCommand::kShowNormal);
  EXPECT_GT(r, 32);
  EXPECT_EQ(ArgsOf("updater"), (Args{"Brivanta", "7", "3.7.0", "update.example.com", "false"}));
}

TEST_F(ShellSpawn, ArgumentsArriveLiterallyNeverThroughAShell) {
  FakeProgram(bin_ / "tool", "tool");
  const auto r = shell_->Execute("", "tool", "a \"b c\" $(touch pwned) ';' `id` \\\"q\\\" \"\"", "", ShowCommand::kShow);
  EXPECT_GT(r, 32);
  // Spaces split and double quotes group; \" gives a literal quote and "" an empty argument.
  // Single quotes, $( ) and backticks stay as plain text.
  EXPECT_EQ(ArgsOf("tool"), (Args{"a", "b c", "$(touch", "pwned)", "';'", "`id`", "\"q\"", ""}));
  // The file would exist only if a shell had run the $( ) part.
  EXPECT_FALSE(fs::exists(work_ / "pwned"));
}

TEST_F(ShellSpawn, CurrentFolderComesBeforePath) {
  FakeProgram(bin_ / "Quorvel.exe", "from-path");
  FakeProgram(work_ / "Quorvel.exe", "from-cwd");
  EXPECT_GT(shell_->Execute("", "Quorvel.exe", "", "", ShowCommand::kShow), 32);
  EXPECT_TRUE(ArgsOf("from-cwd").has_value());
  // Both copies are found by name; only the one in the current folder may run.
  EXPECT_FALSE(fs::exists(out_ / "from-path.args"));
}

TEST_F(ShellSpawn, PathsAndWorkingFolder) {
  FakeProgram(root_ / "apps" / "Quorvel" / "Quorvel.exe", "client");
  const auto r = shell_->Execute("", (root_ / "apps" / "Quorvel" / "Quorvel.exe").string(), "", root_.string(),
                                 ShowCommand::kShow);
  EXPECT_GT(r, 32);
  // has_value with an empty list: the program ran and received no arguments.
  EXPECT_EQ(ArgsOf("client"), Args{});
  EXPECT_EQ(Slurp(out_ / "client.pwd"), root_.string() + "\n");
  // Relative paths start from the current folder.
  FakeProgram(work_ / "sub" / "rel", "rel");
  EXPECT_GT(shell_->Execute("", "sub/rel", "", "", ShowCommand::kShow), 32);
  EXPECT_TRUE(ArgsOf("rel").has_value());
  // With no working folder given, the program runs in the caller's current folder.
  EXPECT_EQ(Slurp(out_ / "rel.pwd"), work_.string() + "\n");
}

TEST_F(ShellSpawn, FailuresGiveTheirCodes) {
  // plain.txt and noexec lack the execute bit; noexec is refused even though it is found through
  // PATH.
  std::ofstream(work_ / "plain.txt") << "not a program";
  std::ofstream(bin_ / "noexec") << "#!/bin/sh\n";
  // The literal is split because \x7fE would read E as a further hex digit. The file starts like
  // an ELF image but is not one, so it gets the bad-format code.
  std::ofstream(work_ / "garbage.exe") << "\x7f" "ELF but not really";
  fs::permissions(work_ / "garbage.exe", fs::perms::owner_all);
  FakeProgram(bin_ / "tool", "tool");
  const struct {
    const char* verb;
    std::string file;
    std::string dir;
    std::intptr_t expected;
  } cases[] = {
      {"", "Nowhere.exe", "", kShellFileNotFound},
      {"", (root_ / "apps" / "Nowhere.exe").string(), "", kShellPathNotFound},
      {"", (work_ / "Nowhere.exe").string(), "", kShellFileNotFound},
      {"", "", "", kShellFileNotFound},
      {"", "./plain.txt", "", kShellAccessDenied},
      {"", "noexec", "", kShellAccessDenied},
      {"", "./garbage.exe", "", kShellBadFormat},
      {"", root_.string(), "", kShellNoAssociation},
      {"print", "tool", "", kShellNoAssociation},
      {"", "tool", (root_ / "missing").string(), kShellPathNotFound},
      {"open", "mailto:someone@example.com", "", kShellAccessDenied},
      {"open", "file:///etc/passwd", "", kShellAccessDenied},
      {"open", "javascript:alert(1)", "", kShellAccessDenied},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell_->Execute(c.verb, c.file, "", c.dir, ShowCommand::kShow), c.expected) << c.verb << " " << c.file;
  }
  // None of the cases that name tool may start it: an unknown verb or a missing working folder
  // must fail first.
  EXPECT_FALSE(fs::exists(out_ / "tool.args"));
}

TEST_F(ShellSpawn, PagesGoToXdgOpenWithTheAddressOnly) {
  FakeProgram(bin_ / "xdg-open", "xdg-open");
  const std::string url = "https://www.example.com/help?a=1&b=$(x)";
  // The address, with its & and $(x), reaches xdg-open as a single argument.
  EXPECT_GT(shell_->Execute("open", url, "", "", ShowCommand::kShowNormal), 32);
  EXPECT_EQ(ArgsOf("xdg-open"), Args{url});
  // The first record is removed so the next ArgsOf waits for the second run rather than returning
  // the first.
  fs::remove(out_ / "xdg-open.args");
  // An upper-case scheme still counts as a page, and the extra parameters are dropped.
  EXPECT_GT(shell_->Execute("open", "HTTP://example.com/", "--extra arg", "", ShowCommand::kShowNormal), 32);
  EXPECT_EQ(ArgsOf("xdg-open"), Args{"HTTP://example.com/"});
}

TEST_F(ShellSpawn, OpenerIsNeverTakenFromTheCurrentFolder) {
  ::setenv("PATH", bin_.c_str(), 1);  // no xdg-open on PATH
  FakeProgram(work_ / "xdg-open", "planted");
  // Programs may come from the current folder, but the page opener may not, so with no xdg-open on
  // PATH there is nothing to start.
  EXPECT_EQ(shell_->Execute("open", "https://example.com/", "", "", ShowCommand::kShowNormal), kShellNoAssociation);
  // The pause gives a wrongly started opener time to write its record before its absence is
  // checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(out_ / "planted.args"));
}

TEST_F(ShellSpawn, NothingWaitsNothingLeaksNoZombies) {
  // A program that runs until the test releases it: Execute must return
  // while it still runs.
  const fs::path release = root_ / "release";
  scratch::WriteScript(bin_ / "blocker", "while [ ! -e '" + release.string() + "' ]; do sleep 0.05; done\n"
                                         "touch '" + out_.string() + "/blocker.done'\n");
  EXPECT_GT(shell_->Execute("", "blocker", "", "", ShowCommand::kShow), 32);
  // Execute has already returned although the blocker is still polling for the release file every
  // 50 ms.
  EXPECT_FALSE(fs::exists(out_ / "blocker.done"));
  std::ofstream(release) << "";
  EXPECT_TRUE(AwaitFile(out_ / "blocker.done").has_value());

  // Our descriptors do not reach the started program.
  const fs::path marker = root_ / "marker-file";
  const int fd = ::open(marker.c_str(), O_CREAT | O_RDWR, 0600);  // deliberately inheritable
  ASSERT_GE(fd, 0);
  FakeProgram(bin_ / "tool", "tool");
  // Each run renames its records over the previous ones, so whichever run finishes last supplies
  // the .fds text.
  for (int i = 0; i < 5; ++i) EXPECT_GT(shell_->Execute("", "tool", "", "", ShowCommand::kShow), 32);
  ASSERT_TRUE(ArgsOf("tool").has_value());
  const auto fds = AwaitFile(out_ / "tool.fds");
  ::close(fd);
  ASSERT_TRUE(fds.has_value());
  // ls -l shows each descriptor's target path, so an inherited marker descriptor would show up by
  // name.
  EXPECT_EQ(fds->find("marker-file"), std::string::npos) << *fds;

  // Every started process is reaped.
  int zombies = -1;
  // Starting from -1 forces at least one check; reaping gets up to 250 × 20 ms, about five
  // seconds.
  for (int i = 0; i < 250 && zombies != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    zombies = Zombies();
  }
  EXPECT_EQ(zombies, 0);
}

}  // namespace
}  // namespace platform
