// What the window's process and the capture helper say to each other.
//
// The helper's arguments are one dotted IPv4 address. Its standard input is
// a pipe from the window: a byte kAskCounts asks for the counts; end of file
// ends the capture. Its standard output carries one line per answer, never a
// byte of a packet:
//
//   opened                     the capture runs
//   refused <errno>            the packet socket could not be opened
//   bad-address                no interface here owns the address
//   failed <errno>             the socket could not be bound or set up
//   counts <R> <B> <P> <D>     packets received, their bytes (as cut),
//                              packets the kernel passed and dropped
//
// The last line before a normal end is a counts line. The exit status says
// how it ended (CaptureHelperExit).
#pragma once

namespace platform::capture_protocol {

inline constexpr char kHelperName[] = "brivanta-capture";
inline constexpr char kAskCounts = 'c';
// No line the helper writes is longer.
inline constexpr unsigned kMaxLine = 128;

enum class CaptureHelperExit : int {
  kEnded = 0,             // its pipe closed; the capture ran or was never needed
  kBadArgument = 64,      // not exactly one strictly dotted IPv4 address
  kBadAddress = 65,       // no interface here owns the address
  kRefused = 66,          // the packet socket could not be opened (no privilege)
  kSetupFailed = 67,      // binding, filtering or the ring failed
  kNoControlPipe = 68,    // standard input is not a pipe
  kPrivilegeKept = 69,    // capabilities could not be given up: nothing is captured
  kCaptureFailed = 70,    // the socket failed while receiving (interface gone)
};

}  // namespace platform::capture_protocol
