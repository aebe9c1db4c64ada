/*
 * Runs the capture helper from the window's side. Start spawns it with a control pipe on its
 * standard input and a status pipe on its standard output, with an empty environment and default
 * signals, and opens a pidfd for it. ReadLine builds status lines out of the non-blocking status
 * pipe, AskCounts writes the request byte, and Stop closes the control pipe, which the helper
 * takes as the sign to end. Reap waits on the pidfd and kills the helper when the time runs out;
 * the destructor calls Stop and then Reap(3000).
 */
#include "platform/linux/capture_helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/linux/capture_protocol.h"

namespace platform::linux_backend {
namespace {

using Clock = std::chrono::steady_clock;

std::error_code Errno(int code) { return {code, std::system_category()}; }

// Writes one byte without the process getting SIGPIPE when the reader is
// gone: the signal is blocked on this thread and, if raised, taken back.
bool WriteByteQuietly(int fd, char byte) {
  // The mask is per thread, so a SIGPIPE raised by this write stays pending on this thread until
  // sigtimedwait takes it back.
  sigset_t pipeOnly, previous;
  ::sigemptyset(&pipeOnly);
  ::sigaddset(&pipeOnly, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  ssize_t wrote;
  do {
    wrote = ::write(fd, &byte, 1);
  } while (wrote < 0 && errno == EINTR);
  if (wrote < 0 && errno == EPIPE) {
    const timespec zero{0, 0};
    while (::sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // Only a write of exactly one byte counts as success.
  return wrote == 1;
}

bool MakePipe(std::array<files::UniqueFd, 2>& ends) {
  std::array<int, 2> fds{-1, -1};
  // Close-on-exec keeps these ends out of other children; the helper still gets its ends, because
  // dup2 clears the flag on the copy.
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) return false;
  ends[0] = files::UniqueFd(fds[0]);
  ends[1] = files::UniqueFd(fds[1]);
  return true;
}

int RemainingMs(Clock::time_point deadline) {
  // With a deadline 2500 ms ahead this gives 2500; once the deadline has passed it gives 0, so
  // poll returns at once.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::unique_ptr<CaptureHelperProcess> CaptureHelperProcess::Start(const std::string& helper,
                                                                  const std::string& address,
                                                                  std::error_code& error) {
  std::array<files::UniqueFd, 2> control, status;
  if (!MakePipe(control) || !MakePipe(status)) {
    error = Errno(errno);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, control[0].get(), STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, status[1].get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Default handling of every signal and none blocked, whatever this thread
  // has set up for itself.
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t all, none;
  ::sigfillset(&all);
  ::sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string program = helper, argument = address;
  char* argv[] = {program.data(), argument.data(), nullptr};
  // The helper gets no environment at all.
  char* envp[] = {nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, helper.c_str(), &actions, &attributes, argv, envp);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  // The helper's ends are its own now.
  control[0].Close();
  // Without this, this process would still hold a writer of the status pipe and a reader of the
  // control pipe, so ReadLine would never see end of file and AskCounts would never see EPIPE once
  // the helper had gone.
  status[1].Close();
  if (spawned != 0) {
    error = Errno(spawned);
    return nullptr;
  }
  // The pidfd lets Reap wait with a timeout by polling it.
  files::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd.valid()) {
    error = Errno(errno);
    ::kill(pid, SIGKILL);
    // The helper is killed and waited for, so no zombie stays behind.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
  }
  ::fcntl(status[0].get(), F_SETFL, O_NONBLOCK);
  error.clear();
  return std::make_unique<CaptureHelperProcess>(pid, std::move(pidfd), std::move(control[1]), std::move(status[0]));
}

CaptureHelperProcess::CaptureHelperProcess(int pid, files::UniqueFd pidfd, files::UniqueFd control,
                                           files::UniqueFd status)
    : pid_(pid), pidfd_(std::move(pidfd)), control_(std::move(control)), status_(std::move(status)) {}

CaptureHelperProcess::~CaptureHelperProcess() {
  Stop();
  Reap(3000);
}

CaptureHelperProcess::Read CaptureHelperProcess::ReadLine(std::string& line, int wakeFd, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // pending_ keeps the bytes after the last newline from one call to the next.
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return Read::kLine;
    }
    // More than kMaxLine bytes without a newline ends the read.
    if (pending_.size() > capture_protocol::kMaxLine) return Read::kEnded;  // not the helper speaking
    std::array<pollfd, 2> fds = {{{status_.get(), POLLIN, 0}, {wakeFd, POLLIN, 0}}};
    const int ready = ::poll(fds.data(), wakeFd >= 0 ? 2 : 1, RemainingMs(deadline));
    if (ready < 0 && errno != EINTR) return Read::kEnded;
    if (ready == 0) return Read::kTimedOut;
    // A wake is checked before any status data, so it is returned even when data is also waiting.
    if (wakeFd >= 0 && (fds[1].revents & POLLIN)) return Read::kWoken;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      std::array<char, 256> chunk;
      const auto got = ::read(status_.get(), chunk.data(), chunk.size());
      if (got == 0) return Read::kEnded;
      if (got < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return Read::kEnded;
      }
      pending_.append(chunk.data(), static_cast<std::size_t>(got));
    }
  }
}

bool CaptureHelperProcess::AskCounts() {
  // Fails once Stop has closed the control pipe, or when the helper is gone.
  return control_.valid() && WriteByteQuietly(control_.get(), capture_protocol::kAskCounts);
}

// The helper then reads end of file, sends its final counts and exits.
void CaptureHelperProcess::Stop() { control_.Close(); }

int CaptureHelperProcess::Reap(int timeoutMs) {
  // The process is collected at most once; any later call returns -1.
  if (reaped_) return -1;
  pollfd exited{pidfd_.get(), POLLIN, 0};
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int ready;
  do {
    ready = ::poll(&exited, 1, RemainingMs(deadline));
  } while (ready < 0 && errno == EINTR);
  // A helper that does not stop when told is killed: the window must not be
  // held up by it, nor leave it running.
  if (ready <= 0) ::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  // The raw wait status, to be read with the W* macros.
  return status;
}

}  // namespace platform::linux_backend
