// Reading a file that a user, another program or an accident may have made
// into something other than a file: only a regular file is read, and only up
// to a size cap. The open never waits (a FIFO would block it until a writer
// came), and a device or a directory is refused before anything is read.
#pragma once
#include <cstddef>
#include <string>

namespace platform::files {

enum class ReadStatus {
  kOk,
  kMissing,     // no file by that name (a dangling link included)
  kNotRegular,  // a FIFO, socket, device or directory
  kTooLarge,    // more than the cap
  kFailed,      // could not be opened or read; `error` says why
};

struct ReadResult {
  ReadStatus status = ReadStatus::kFailed;
  int error = 0;  // errno, for kFailed
  std::string bytes;
};

ReadResult ReadRegularFile(const std::string& path, std::size_t limit);

// One line for a person: why a read that did not give kOk failed
// ("is not a regular file", "is larger than 16 MiB", the system's error text).
std::string DescribeReadFailure(const ReadResult& result, std::size_t limit);

}  // namespace platform::files
