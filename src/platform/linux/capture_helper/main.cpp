// brivanta-capture: the only part of Brivanta that holds CAP_NET_RAW.
//
//   brivanta-capture <dotted IPv4 address>   (standard input: a pipe)
//
// It opens one packet socket, gives up every capability at once, then binds
// it to the interface that owns the address, switches it to receive-all and
// receives and drops until its standard input reaches end of file. It reads
// no environment, loads nothing, and writes no packet content anywhere: the
// window's process learns only status lines and counts (capture_protocol.h).
#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "hygiene.h"
#include "packet_capture.h"
#include "platform/linux/capture_protocol.h"

namespace {

using platform::capture_protocol::CaptureHelperExit;
using namespace capture_helper;

int Exit(CaptureHelperExit code) { return static_cast<int>(code); }

void Say(const char* line) {
  const std::string_view text(line);
  std::size_t done = 0;
  while (done < text.size()) {
    const auto wrote = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

void SayWithErrno(const char* word, int error) {
  char line[64];
  std::snprintf(line, sizeof line, "%s %d\n", word, error);
  Say(line);
}

void SayCounts(PacketCapture& capture) {
  const Counts counts = capture.Read();
  char line[platform::capture_protocol::kMaxLine];
  std::snprintf(line, sizeof line, "counts %llu %llu %llu %llu\n", static_cast<unsigned long long>(counts.received),
                static_cast<unsigned long long>(counts.bytes), static_cast<unsigned long long>(counts.kernelPackets),
                static_cast<unsigned long long>(counts.kernelDrops));
  Say(line);
}

// Four decimal parts of one to three digits, each at most 255, without
// leading zeros, and nothing else: the only form the window passes.
std::optional<std::uint32_t> StrictDottedAddress(std::string_view text) {
  std::uint32_t host = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    unsigned value = 0;
    while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text.front() == '0')) return std::nullopt;
    text.remove_prefix(digits);
    host = (host << 8) | value;
  }
  if (!text.empty()) return std::nullopt;
  return htonl(host);
}

// Receives and drops until the window closes the pipe; answers each
// request for the counts on the way.
CaptureHelperExit ReceiveUntilTold(PacketCapture& capture) {
  for (;;) {
    pollfd fds[2] = {{capture.fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return CaptureHelperExit::kCaptureFailed;
    }
    if (fds[0].revents & (POLLERR | POLLNVAL)) return CaptureHelperExit::kCaptureFailed;
    if ((fds[0].revents & POLLIN) && !capture.Drain()) return CaptureHelperExit::kCaptureFailed;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char requests[64];
      const auto got = ::read(STDIN_FILENO, requests, sizeof requests);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        capture.Drain();
        SayCounts(capture);
        return CaptureHelperExit::kEnded;
      }
      for (ssize_t i = 0; i < got; ++i) {
        if (requests[i] == platform::capture_protocol::kAskCounts) {
          capture.Drain();
          SayCounts(capture);
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  StartClean();
  QuietOutputs();
  if (argc != 2) return Exit(CaptureHelperExit::kBadArgument);
  const std::optional<std::uint32_t> address = StrictDottedAddress(argv[1]);
  if (!address) return Exit(CaptureHelperExit::kBadArgument);
  switch (CheckControlPipe()) {
    case ControlPipe::kNotAPipe: return Exit(CaptureHelperExit::kNoControlPipe);
    case ControlPipe::kClosed: return Exit(CaptureHelperExit::kEnded);  // nothing left to capture for
    case ControlPipe::kOpen: break;
  }
  const Owner owner = FindOwner(*address);
  if (owner.ifindex == 0) {
    Say("bad-address\n");
    return Exit(CaptureHelperExit::kBadAddress);
  }

  PacketCapture capture;
  const std::error_code opened = capture.Open();
  // The socket is the only thing the privilege was for: give it up before
  // anything else, whether the open worked or not.
  if (!GiveUpPrivilege()) return Exit(CaptureHelperExit::kPrivilegeKept);
  if (opened) {
    SayWithErrno("refused", opened.value());
    return Exit(CaptureHelperExit::kRefused);
  }
  if (const std::error_code error = capture.Start(owner)) {
    SayWithErrno("failed", error.value());
    return Exit(CaptureHelperExit::kSetupFailed);
  }
  Say("opened\n");
  return Exit(ReceiveUntilTold(capture));
}
