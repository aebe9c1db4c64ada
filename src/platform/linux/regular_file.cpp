#include "platform/linux/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::files {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

ReadResult Fail(ReadStatus status, int error = 0) {
  ReadResult r;
  r.status = status;
  r.error = error;
  return r;
}

}  // namespace

ReadResult ReadRegularFile(const std::string& path, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    const int err = errno;
    if (err == ENOENT) return Fail(ReadStatus::kMissing);
    // A socket cannot be opened at all.
    if (err == ENXIO) return Fail(ReadStatus::kNotRegular);
    return Fail(ReadStatus::kFailed, err);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Fail(ReadStatus::kFailed, errno);
  if (!S_ISREG(st.st_mode)) return Fail(ReadStatus::kNotRegular);
  if (static_cast<unsigned long long>(st.st_size) > limit) return Fail(ReadStatus::kTooLarge);
  ReadResult r;
  r.bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(ReadStatus::kFailed, errno);
    }
    if (n == 0) break;
    r.bytes.append(buf, static_cast<std::size_t>(n));
    // The file may grow while it is read (or be a pseudo-file whose size
    // says nothing): the cap holds for what is read, too.
    if (r.bytes.size() > limit) return Fail(ReadStatus::kTooLarge);
  }
  r.status = ReadStatus::kOk;
  return r;
}

std::string DescribeReadFailure(const ReadResult& result, std::size_t limit) {
  switch (result.status) {
    case ReadStatus::kOk: return "was read";
    case ReadStatus::kMissing: return "does not exist";
    case ReadStatus::kNotRegular: return "is not a regular file";
    case ReadStatus::kTooLarge: return "is larger than " + std::to_string(limit >> 20) + " MiB";
    case ReadStatus::kFailed: break;
  }
  return std::string("cannot be read: ") + std::strerror(result.error);
}

}  // namespace platform::files
