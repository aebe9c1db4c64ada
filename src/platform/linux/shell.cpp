// Starting programs and pages on Linux.
//
// Programs are started with posix_spawn in a session of their own, with
// standard input from /dev/null and none of our other descriptors (the raw
// capture socket must not leak into them). Each started process is waited
// for by a detached thread, so none is left a zombie and the caller never
// waits.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/registry.h"
#include "platform/shell.h"

extern char** environ;

namespace platform {
namespace {

constexpr std::string_view kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

// "http:", "mailto:" ...: letters, then letters, digits, '+', '-' or '.',
// then ':'. One letter before the colon is not taken for a scheme.
std::string_view SchemeOf(std::string_view file) {
  const std::size_t colon = file.find(':');
  if (colon == std::string_view::npos || colon < 2) return {};
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(file[0])) return {};
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = file[i];
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
  }
  return file.substr(0, colon);
}

enum class Found { kExecutable, kNotExecutable, kDirectory, kMissing };

Found Probe(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Found::kMissing;
  if (S_ISDIR(st.st_mode)) return Found::kDirectory;
  if (!S_ISREG(st.st_mode)) return Found::kNotExecutable;
  return ::access(path.c_str(), X_OK) == 0 ? Found::kExecutable : Found::kNotExecutable;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Resolved {
  std::string path;
  std::intptr_t error = 0;
};

// A bare name: the current folder first, then each folder of PATH.
Resolved SearchBareName(std::string_view name, bool current_folder_first) {
  std::vector<std::string> folders;
  if (current_folder_first) folders.emplace_back(".");
  const char* env = std::getenv("PATH");
  std::string_view path = env != nullptr ? std::string_view(env) : kDefaultPath;
  for (;;) {
    const std::size_t colon = path.find(':');
    const std::string_view dir = path.substr(0, colon);
    folders.emplace_back(dir.empty() ? std::string(".") : std::string(dir));
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  std::intptr_t error = kShellFileNotFound;
  for (const std::string& dir : folders) {
    std::string candidate = dir + "/" + std::string(name);
    switch (Probe(candidate)) {
      case Found::kExecutable: return {std::move(candidate), 0};
      case Found::kNotExecutable: error = kShellAccessDenied; break;
      default: break;
    }
  }
  return {{}, error};
}

Resolved ResolveProgram(std::string_view file) {
  if (file.empty()) return {{}, kShellFileNotFound};
  if (file.find('/') == std::string_view::npos) return SearchBareName(file, true);
  std::string path(file);
  switch (Probe(path)) {
    case Found::kExecutable: return {std::move(path), 0};
    case Found::kNotExecutable: return {{}, kShellAccessDenied};
    case Found::kDirectory: return {{}, kShellNoAssociation};
    case Found::kMissing: break;
  }
  const std::size_t slash = path.find_last_of('/');
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  return {{}, IsDirectory(parent) ? kShellFileNotFound : kShellPathNotFound};
}

std::intptr_t SpawnErrorToResult(int err) {
  switch (err) {
    case ENOENT: return kShellFileNotFound;
    case ENOTDIR: return kShellPathNotFound;
    case ENOEXEC:
    case ELIBBAD: return kShellBadFormat;
    case ENOMEM:
    case EAGAIN: return kShellOutOfMemory;
    default: return kShellAccessDenied;
  }
}

class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  void Prepare(const std::string& directory) {
    ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    if (!directory.empty()) ::posix_spawn_file_actions_addchdir_np(&actions_, directory.c_str());
    // Our signal mask and handlers (a GUI toolkit may block or catch some)
    // are not the started program's business.
    sigset_t empty;
    sigemptyset(&empty);
    ::posix_spawnattr_setsigmask(&attr_, &empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM}) {
      sigaddset(&defaults, sig);
    }
    ::posix_spawnattr_setsigdefault(&attr_, &defaults);
    ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

class SystemShell : public Shell {
 public:
  std::intptr_t Execute(std::string_view verb, std::string_view file, std::string_view parameters,
                        std::string_view directory, ShowCommand) override {
    ReapLeftovers();
    if (!verb.empty() && !SameRegName(verb, "open")) return kShellNoAssociation;
    const std::string_view scheme = SchemeOf(file);
    if (!scheme.empty()) {
      if (!SameRegName(scheme, "http") && !SameRegName(scheme, "https")) return kShellAccessDenied;
      // The opener is looked for along PATH only: a page must never start a
      // program that happens to lie in the current folder.
      const Resolved opener = SearchBareName("xdg-open", false);
      if (opener.path.empty()) return kShellNoAssociation;
      return Spawn(opener.path, {std::string(file)}, {});
    }
    const std::string dir(directory);
    if (!dir.empty() && !IsDirectory(dir)) return kShellPathNotFound;
    const Resolved program = ResolveProgram(file);
    if (program.path.empty()) return program.error;
    return Spawn(program.path, SplitArguments(parameters), dir);
  }

 private:
  std::intptr_t Spawn(const std::string& program, const std::vector<std::string>& args,
                      const std::string& directory) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    SpawnSetup setup;
    setup.Prepare(directory);
    pid_t pid = 0;
    const int err = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attr(), argv.data(), environ);
    if (err != 0) return SpawnErrorToResult(err);
    Reap(pid);
    return kShellStarted;
  }

  // A waiter per started program; when no thread can be had, the process is
  // reaped by a later call instead.
  void Reap(pid_t pid) {
    try {
      std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    } catch (const std::system_error&) {
      std::lock_guard lock(mutex_);
      leftovers_.push_back(pid);
    }
  }

  void ReapLeftovers() {
    std::lock_guard lock(mutex_);
    std::erase_if(leftovers_, [](pid_t pid) {
      int status = 0;
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      return r == pid || (r < 0 && errno == ECHILD);
    });
  }

  std::mutex mutex_;
  std::vector<pid_t> leftovers_;
};

}  // namespace

std::unique_ptr<Shell> MakeLinuxShell() { return std::make_unique<SystemShell>(); }

}  // namespace platform
