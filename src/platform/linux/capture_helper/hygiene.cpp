/*
 * Prepares the capture helper's own process before it acts on anything it was given: StartClean
 * drops the inherited environment, descriptors and signal setup and asks for SIGKILL when the
 * parent dies; QuietOutputs sends output nowhere except a status pipe; CheckControlPipe tells
 * whether the window is still on the other end of standard input; GiveUpPrivilege clears every
 * capability and checks that none is left. In main they run in the order StartClean, QuietOutputs,
 * CheckControlPipe, then GiveUpPrivilege once the socket is open.
 */
#include "hygiene.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

extern char** environ;

namespace capture_helper {
namespace {

bool IsPipe(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

void CloseAbove2() {
  // close_range shuts 3 through UINT_MAX in one call; when it fails, each descriptor is closed in
  // turn up to the open-files limit, or up to 1024 when sysconf reports none.
  if (::syscall(SYS_close_range, 3u, UINT_MAX, 0u) == 0) return;
  const long limit = ::sysconf(_SC_OPEN_MAX);
  for (long fd = 3; fd < (limit > 0 ? limit : 1024); ++fd) ::close(static_cast<int>(fd));
}

}  // namespace

void StartClean() {
  ::clearenv();
  environ = nullptr;
  CloseAbove2();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  // Each signal from 1 to NSIG-1 goes back to default; the calls that fail, such as for SIGKILL
  // and SIGSTOP, are ignored.
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // The helper ends with the window's thread that started it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
}

ControlPipe CheckControlPipe() {
  if (!IsPipe(STDIN_FILENO)) return ControlPipe::kNotAPipe;
  // The parent may have died before the death signal was asked for: its end
  // of the pipe is then closed already.
  pollfd in{STDIN_FILENO, POLLIN, 0};
  // A zero timeout makes this a check that never waits; a hang-up on the read end means every
  // writer has closed.
  if (::poll(&in, 1, 0) == 1 && (in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return ControlPipe::kClosed;
  // A parent of 1 means the helper has been reparented, so the process that started it is gone.
  if (::getppid() == 1) return ControlPipe::kClosed;
  return ControlPipe::kOpen;
}

void QuietOutputs() {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  // Standard output is kept only when it is a pipe, so status lines can still reach the window.
  if (!IsPipe(STDOUT_FILENO)) ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
  ::close(null);
}

bool GiveUpPrivilege() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  // The header's pid of 0 means the calling thread; the zeroed data clears its effective,
  // permitted and inheritable sets.
  if (::syscall(SYS_capset, &header, data) != 0) return false;
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  __user_cap_data_struct check[_LINUX_CAPABILITY_U32S_3] = {};
  // The sets are read back, and any bit still set counts as failure.
  if (::syscall(SYS_capget, &header, check) != 0) return false;
  for (const auto& word : check) {
    if (word.effective != 0 || word.permitted != 0 || word.inheritable != 0) return false;
  }
  return true;
}

}  // namespace capture_helper
