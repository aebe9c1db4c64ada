// The capture helper as seen from the window's process: one child process
// per capture, started without a shell, with an empty environment and only
// its two pipes, and always reaped by whoever ends it.
#pragma once
#include <memory>
#include <string>
#include <system_error>

#include "platform/linux/files.h"

namespace platform::linux_backend {

class CaptureHelperProcess {
 public:
  // Starts `helper` for `address`; nullptr with the reason when it cannot
  // be started at all (missing, not executable).
  static std::unique_ptr<CaptureHelperProcess> Start(const std::string& helper, const std::string& address,
                                                     std::error_code& error);
  // Owns a started helper: its pid, pidfd and the window's ends of its pipes.
  CaptureHelperProcess(int pid, files::UniqueFd pidfd, files::UniqueFd control, files::UniqueFd status);
  CaptureHelperProcess(const CaptureHelperProcess&) = delete;
  CaptureHelperProcess& operator=(const CaptureHelperProcess&) = delete;
  // Ends the helper if it still runs and reaps it.
  ~CaptureHelperProcess();

  // Readable once the helper has exited (a pidfd).
  int ExitDescriptor() const { return pidfd_.get(); }

  enum class Read { kLine, kEnded, kWoken, kTimedOut };
  // The next status line (without its newline). Returns kWoken as soon as
  // `wakeFd` (when not -1) is readable, without reading it.
  Read ReadLine(std::string& line, int wakeFd, int timeoutMs);
  // Asks for a counts line; false when the helper can no longer be asked.
  bool AskCounts();
  // Closes the pipe, which tells the helper to stop.
  void Stop();
  // Waits up to `timeoutMs` for the exit, then kills; reaps. The wait
  // status, or -1 when it was already reaped.
  int Reap(int timeoutMs);

 private:
  int pid_;
  files::UniqueFd pidfd_;
  files::UniqueFd control_;  // write end of the helper's standard input, closed once stopped
  files::UniqueFd status_;   // read end of its standard output
  std::string pending_;
  bool reaped_ = false;
};

}  // namespace platform::linux_backend
