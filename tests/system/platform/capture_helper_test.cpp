// The capture helper program on its own, started the way a hostile user
// could start it: bad arguments, a standard input that is no pipe or is
// closed at once, a poisoned environment, an inherited descriptor. Each
// start ends with its status, says nothing but protocol lines, and a helper
// that runs holds no capability and no descriptor but its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/capture_protocol.h"
#include "system/netns.h"

namespace {

using platform::capture_protocol::CaptureHelperExit;
using namespace std::chrono_literals;

// How the helper's standard input is set up: a pipe whose write end the test keeps, a pipe whose
// only write end is closed before the spawn so the helper reads end of file at once, or /dev/null
// opened read-only so standard input is no pipe at all.
enum class Input { kPipe, kClosedPipe, kDevNull };

struct Started {
  pid_t pid = -1;
  // Stays -1 for kClosedPipe; in the kDevNull case it still holds the unused pipe's write end,
  // which the caller must close too.
  int control = -1;  // write end of its standard input, when a pipe
  int output = -1;   // read end of its standard output
};

// Spawns BRV_CAPTURE_HELPER with args after argv[0] and env as its whole environment, so the
// default runs it with no variables at all; inherited, when not negative, is copied onto
// descriptor 7 in the child.
Started Start(const std::vector<std::string>& args, Input input, const std::vector<std::string>& env = {},
              int inherited = -1) {
  // O_CLOEXEC keeps the pipes' own descriptors out of the helper; only the copies that the dup2
  // actions place on 0 and 1 survive the exec, because dup2 clears close-on-exec on its target.
  int in[2], out[2];
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (input == Input::kDevNull) {
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  } else {
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  }
  ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The copy on 7 has no close-on-exec flag, so the helper starts holding a descriptor it never
  // opened.
  if (inherited >= 0) ::posix_spawn_file_actions_adddup2(&actions, inherited, 7);
  std::vector<std::string> argStore = {BRV_CAPTURE_HELPER};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  // data() on a non-const string yields char*; these pointers point into argStore and envStore,
  // which must outlive posix_spawn.
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = env;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The write end is closed before the spawn, and the child's copy closes on exec, so no writer is
  // left and the helper's first read of standard input returns end of file.
  if (input == Input::kClosedPipe) ::close(in[1]);
  Started started;
  EXPECT_EQ(::posix_spawn(&started.pid, BRV_CAPTURE_HELPER, &actions, nullptr, argv.data(), envp.data()), 0);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // -1 tells callers there is no control end left to close.
  started.control = input == Input::kClosedPipe ? -1 : in[1];
  started.output = out[0];
  return started;
}

// Reads until end of file or an error; because Start closed the test's write end, end of file
// comes only once the helper has closed its standard output, normally by exiting.
std::string ReadAll(int fd) {
  std::string text;
  char chunk[256];
  for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(got));
  return text;
}

// Waits for the exit; the helper is killed when it takes too long.
int ExitStatus(pid_t pid) {
  // 500 polls 10 ms apart allow about five seconds. The result is the exit code, or 128 plus the
  // signal number when a signal ended it, so SIGKILL (9) gives 137; -1 means it was killed here
  // after timing out.
  for (int i = 0; i < 500; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

// Reads one byte at a time so nothing past the newline is consumed and later lines stay in the
// pipe; each byte may wait up to 5000 ms, and a timeout, end of file or error returns what was
// read so far, without the newline.
std::string FirstLine(int fd) {
  std::string line;
  char c;
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 5000) == 1 && ::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

std::string StatusField(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind at position 0 is a starts-with test, and matching key plus ':' keeps a key from
    // matching a longer field name; for "NoNewPrivs:\t1" the search starts at index 11, the tab,
    // and returns "1".
    if (line.rfind(key + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", key.size() + 1));
  }
  return {};
}

// Lists each open descriptor of the process as its number, a space and the link target, such as "2
// /dev/null" or "0 pipe:[...]".
std::vector<std::string> Descriptors(pid_t pid) {
  std::vector<std::string> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    fds.push_back(entry.path().filename().string() + " " + std::filesystem::read_symlink(entry.path()).string());
  }
  return fds;
}

int Code(CaptureHelperExit exit) { return static_cast<int>(exit); }

TEST(CaptureHelper, RefusedStartsEndWithTheirStatusAndSayOnlyProtocolLines) {
  // Entering the namespace here makes the helper, spawned from this thread, start inside it; when
  // Enter fails the test is skipped with the reason it gives.
  netns_test::PrivateNetns netns;
  std::string reason;
  if (!netns.Enter(reason)) GTEST_SKIP() << reason;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Input input;
    CaptureHelperExit exit;
    const char* output;
  };
  // Only the unowned address is expected to print anything; the two standard input cases pass a
  // valid loopback address so only the input differs.
  const std::vector<Case> cases = {
      {"no argument", {}, Input::kPipe, CaptureHelperExit::kBadArgument, ""},
      {"garbage", {"eth0"}, Input::kPipe, CaptureHelperExit::kBadArgument, ""},
      {"interface index", {"1"}, Input::kPipe, CaptureHelperExit::kBadArgument, ""},
      {"three parts", {"127.0.1"}, Input::kPipe, CaptureHelperExit::kBadArgument, ""},
      {"leading zero", {"127.0.0.01"}, Input::kPipe, CaptureHelperExit::kBadArgument, ""},
      {"part too big", {"127.0.0.256"}, Input::kPipe, CaptureHelperExit::kBadArgument, ""},
      {"trailing text", {"127.0.0.1 "}, Input::kPipe, CaptureHelperExit::kBadArgument, ""},
      {"extra argument", {"127.0.0.1", "127.0.0.1"}, Input::kPipe, CaptureHelperExit::kBadArgument, ""},
      {"address nobody owns", {"10.213.9.9"}, Input::kPipe, CaptureHelperExit::kBadAddress, "bad-address\n"},
      {"input not a pipe", {"127.0.0.1"}, Input::kDevNull, CaptureHelperExit::kNoControlPipe, ""},
      {"input closed at once", {"127.0.0.1"}, Input::kClosedPipe, CaptureHelperExit::kEnded, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Started helper = Start(c.args, c.input);
    // Its standard output closes when it exits, whatever the outcome.
    EXPECT_EQ(ReadAll(helper.output), c.output);
    EXPECT_EQ(ExitStatus(helper.pid), Code(c.exit));
    ::close(helper.output);
    if (helper.control >= 0) ::close(helper.control);
  }
}

TEST(CaptureHelper, UnderAHostileEnvironmentARunningHelperHoldsNoCapabilityAndOnlyItsOwnDescriptors) {
  netns_test::PrivateNetns netns;
  std::string reason;
  if (!netns.Enter(reason)) GTEST_SKIP() << reason;
  const std::string hugePath = "PATH=" + std::string(100000, 'x');
  const std::vector<std::string> hostile = {"LD_PRELOAD=/nonexistent/libhostile.so",
                                            "QT_PLUGIN_PATH=/tmp",
                                            "QT_QPA_PLATFORM=offscreen",
                                            "MALLOC_CHECK_=3",
                                            "MALLOC_PERTURB_=165",
                                            "GCONV_PATH=/tmp",
                                            "LC_ALL=xx_XX.UTF-8",
                                            hugePath};
  // Not close-on-exec, but Start copies it onto 7 in any case.
  const int stray = ::open("/dev/null", O_RDONLY);  // an inherited descriptor
  Started helper = Start({"127.0.0.1"}, Input::kPipe, hostile, stray);
  ::close(stray);
  // Waiting for the "opened" line means the helper is past its start before its /proc entries are
  // read.
  ASSERT_EQ(FirstLine(helper.output), "opened");

  for (const char* key : {"CapEff", "CapPrm", "CapInh", "CapAmb"}) {
    EXPECT_EQ(StatusField(helper.pid, key), "0000000000000000") << key;
  }
  EXPECT_EQ(StatusField(helper.pid, "NoNewPrivs"), "1");
  const std::vector<std::string> fds = Descriptors(helper.pid);
  // Four descriptors means the one inherited on 7 must be gone.
  ASSERT_EQ(fds.size(), 4u) << "standard input, output, error and the packet socket";
  for (const std::string& fd : fds) {
    // Start gives the helper no standard error action, yet only /dev/null is accepted on
    // descriptor 2.
    const bool expected = fd.rfind("0 pipe:", 0) == 0 || fd.rfind("1 pipe:", 0) == 0 || fd == "2 /dev/null" ||
                          fd.rfind("3 socket:", 0) == 0;
    EXPECT_TRUE(expected) << fd;
  }

  // A request for the counts is answered; the end of the pipe ends it, with
  // its last counts as its last words.
  ASSERT_EQ(::write(helper.control, "c", 1), 1);
  EXPECT_EQ(FirstLine(helper.output).rfind("counts ", 0), 0u);
  ::close(helper.control);
  // Closing control gives the helper end of file; ReadAll then takes every remaining line until it
  // exits.
  const std::string rest = ReadAll(helper.output);
  EXPECT_EQ(rest.rfind("counts ", 0), 0u) << rest;
  // Exactly one more line after the answered request: the final counts.
  EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << rest;
  EXPECT_EQ(ExitStatus(helper.pid), Code(CaptureHelperExit::kEnded));
  ::close(helper.output);
}

}  // namespace
