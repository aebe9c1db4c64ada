#include "platform/linux/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

namespace platform::files {

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int UniqueFd::release() { return std::exchange(fd_, -1); }

void UniqueFd::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// ---- reading -------------------------------------------------------------------

namespace {

ReadResult Fail(ReadStatus status, int error = 0) {
  ReadResult r;
  r.status = status;
  r.error = error;
  return r;
}

}  // namespace

ReadResult ReadRegularFile(const std::string& path, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) {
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

// ---- writing -------------------------------------------------------------------

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<std::string> WriteTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return std::string(resolved);
  if (errno != ENOENT) return std::nullopt;
  char link[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
  if (n <= 0) return std::nullopt;
  std::string target(link, static_cast<std::size_t>(n));
  if (target.front() != '/') target = FolderOf(path) + "/" + target;
  if (::lstat(target.c_str(), &st) == 0) return std::nullopt;
  return target;
}

bool SyncFolder(const std::string& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.valid() && ::fsync(fd.get()) == 0;
}

ExclusiveLock::ExclusiveLock(const std::string& path, LockOn on)
    : fd_(on == LockOn::kLockFile ? ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)
                                  : ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (!fd_.valid()) {
    error_ = errno;
    return;
  }
  while (::flock(fd_.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      error_ = errno;
      return;
    }
  }
  locked_ = true;
}

ExclusiveLock::~ExclusiveLock() {
  if (locked_) ::flock(fd_.get(), LOCK_UN);
}

int ReplaceViaFixedTemporary(const std::string& path, const std::string& temp, std::string_view content,
                             mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return errno;
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
  if (!fd.valid()) return errno;
  if (!WriteAll(fd.get(), content) || ::fsync(fd.get()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return err;
  }
  fd.Close();
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return err;
  }
  // The rename itself reaches the disk with the folder; the new text is
  // in place whether or not that flush succeeds.
  SyncFolder(FolderOf(path));
  return 0;
}

namespace {

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary file, nameless until it is about to be renamed.
struct TempFile {
  UniqueFd fd;
  std::string name;  // set once the file has a name in the folder
};

std::string TempPrefix(const std::string& target) { return "." + NameOf(target) + ".tmp-"; }

std::string TempName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return FolderOf(target) + "/" + TempPrefix(target) + std::to_string(::getpid()) + "-" +
         std::to_string(counter++);
}

// A process killed between naming its temporary file and renaming it leaves
// that file behind. Each write removes such leftovers of processes that no
// longer exist; those of live processes are theirs. The folder is listed
// every time rather than remembered, so that nothing here depends on the
// order in which objects are destroyed at exit, when the settings are saved.
void SweepLeftovers(const std::string& target) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(FolderOf(target).c_str()), ::closedir);
  if (!dir) return;
  const std::string prefix = TempPrefix(target);
  while (const dirent* e = ::readdir(dir.get())) {
    std::string_view name = e->d_name;
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = name.substr(prefix.size());
    std::string_view digits = rest.substr(0, rest.find('-'));
    pid_t pid = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(dir.get()), e->d_name, 0);
  }
}

// A new, still nameless file in the folder (O_TMPFILE): if the process dies
// before it is linked, nothing is left behind. Falls back to a named
// temporary file where the file system has no nameless ones.
std::optional<TempFile> CreateTemp(const std::string& target, mode_t mode) {
  TempFile t;
  t.fd = UniqueFd(::open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (t.fd.valid()) return t;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return std::nullopt;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempName(target);
    t.fd = UniqueFd(::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode));
    if (t.fd.valid()) {
      t.name = std::move(name);
      return t;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Gives a nameless temporary file a name in the folder, so it can be renamed.
bool NameTemp(TempFile& t, const std::string& target) {
  if (!t.name.empty()) return true;
  std::string self = "/proc/self/fd/" + std::to_string(t.fd.get());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempName(target);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      t.name = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

bool ReplaceViaUniqueTemporary(const std::string& target, std::string_view content, const Ownership& ownership) {
  SweepLeftovers(target);
  const mode_t mode = ownership.keep ? (ownership.old.st_mode & 07777) : 0666;
  std::optional<TempFile> temp = CreateTemp(target, mode);
  if (!temp) return false;
  bool ok = WriteAll(temp->fd.get(), content);
  if (ok && ownership.keep) {
    // Same owner and mode as the file it replaces; the owner can only be
    // given by root, and a failure there is no reason to lose the write.
    if (ownership.old.st_uid != ::geteuid() || ownership.old.st_gid != ::getegid()) {
      [[maybe_unused]] int ignored = ::fchown(temp->fd.get(), ownership.old.st_uid, ownership.old.st_gid);
    }
    ok = ::fchmod(temp->fd.get(), mode) == 0;
  }
  ok = ok && ::fsync(temp->fd.get()) == 0 && NameTemp(*temp, target);
  if (ok && ::rename(temp->name.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    if (!temp->name.empty()) ::unlink(temp->name.c_str());
    return false;
  }
  // The rename is durable only once the folder is on disk too.
  return SyncFolder(FolderOf(target));
}

}  // namespace platform::files
