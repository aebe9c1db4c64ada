#include "platform/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/linux/regular_file.h"
#include "platform/profile_text.h"
#include "platform/text_encoding.h"
#include "platform/utf8.h"

namespace platform::profile {
namespace {

// Owns one file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// The whole file as UTF-8, or nothing when it cannot be read; missing is
// told apart because a missing file may be created while an unreadable one
// (a FIFO, a device, a directory, one too large, one in UTF-16 that is not
// valid) must stay as it is.
struct Contents {
  bool exists = false;
  bool readable = false;
  TextEncoding encoding = TextEncoding::kUtf8;
  std::string text;
};

// Far more than any settings file; it keeps a link to a device or a runaway
// file from filling the memory.
constexpr std::size_t kMaxFileBytes = 16u << 20;

Contents Load(const std::string& path) {
  Contents c;
  files::ReadResult read = files::ReadRegularFile(path, kMaxFileBytes);
  c.exists = read.status != files::ReadStatus::kMissing;
  if (read.status != files::ReadStatus::kOk) return c;
  std::optional<DecodedText> decoded = DecodeText(read.bytes);
  if (!decoded) return c;
  c.readable = true;
  c.encoding = decoded->encoding;
  c.text = std::move(decoded->text);
  return c;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a write must replace: the target of a symbolic link, so the
// link itself survives. A link to a file that does not exist yet names the
// file to create.
std::optional<std::string> ResolveTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return std::string(resolved);
  if (errno != ENOENT) return std::nullopt;
  char link[PATH_MAX];
  ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
  if (n <= 0) return std::nullopt;
  std::string target(link, static_cast<std::size_t>(n));
  if (target.front() != '/') target = FolderOf(path) + "/" + target;
  // Only one level: a chain of dangling links is not followed further.
  if (::lstat(target.c_str(), &st) == 0) return std::nullopt;
  return target;
}

std::string NameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writable for us and not marked read-only. The kernel lets root write
// anything; a file or folder without any write bit is still taken as the
// owner's wish that it stay as it is.
bool MayWrite(const std::string& path, bool folder) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return ::access(path.c_str(), folder ? (W_OK | X_OK) : W_OK) == 0;
}

// A new, still nameless file in the folder (O_TMPFILE): if the process dies
// before it is linked, nothing is left behind. Falls back to a named
// temporary file where the file system has no nameless ones.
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

bool SyncFolder(const std::string& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.valid() && ::fsync(fd.get()) == 0;
}

// The permissions a new file gets: those of the old one, or the usual
// 0666 less the umask for a new one (applied by open itself).
struct Ownership {
  bool keep = false;
  struct stat old {};
};

bool ReplaceFile(const std::string& target, std::string_view text, const Ownership& own) {
  mode_t mode = own.keep ? (own.old.st_mode & 07777) : 0666;
  std::optional<TempFile> temp = CreateTemp(target, mode);
  if (!temp) return false;
  bool ok = WriteAll(temp->fd.get(), text);
  if (ok && own.keep) {
    // Same owner and mode as the file it replaces; the owner can only be
    // given by root, and a failure there is no reason to lose the write.
    if (own.old.st_uid != ::geteuid() || own.old.st_gid != ::getegid()) {
      [[maybe_unused]] int ignored = ::fchown(temp->fd.get(), own.old.st_uid, own.old.st_gid);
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

// An exclusive advisory lock on the file's folder, held for the life of the
// object around one read-modify-replace, so two processes that save at once
// each see the other's keys and none is lost. The folder itself is locked,
// not a lock file beside the settings: nothing is left next to them, and
// every user who may write there can take it. Where the folder cannot be
// locked the write goes on unlocked rather than being lost.
class WriteLock {
 public:
  explicit WriteLock(const std::string& folder) {
    fd_ = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd_.valid()) return;
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return;
    }
    locked_ = true;
  }
  ~WriteLock() {
    if (locked_) ::flock(fd_.get(), LOCK_UN);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  UniqueFd fd_;
  bool locked_ = false;
};

}  // namespace

std::optional<std::string> ReadValue(const std::string& path, std::string_view section,
                                     std::string_view key) {
  if (path.empty()) return std::nullopt;
  Contents c = Load(path);
  if (!c.readable) return std::nullopt;
  return profile_text::FindValue(c.text, section, key);
}

int ReadInt(const std::string& path, std::string_view section, std::string_view key,
            int defaultValue) {
  std::optional<std::string> value = ReadValue(path, section, key);
  return value ? profile_text::ParseInt(*value) : defaultValue;
}

std::size_t ReadString(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view defaultText, std::span<char> out) {
  if (out.empty()) return 0;
  std::optional<std::string> value = ReadValue(path, section, key);
  std::string_view text = value ? std::string_view(*value) : defaultText;
  text = text.substr(0, text.find('\0'));
  std::size_t n = utf8::CutLength(text, out.size() - 1);
  std::copy_n(text.begin(), n, out.begin());
  out[n] = '\0';
  return n;
}

bool WriteString(const std::string& path, std::string_view section, std::string_view key,
                 std::string_view value) {
  if (path.empty()) return false;
  if (!profile_text::IsValidSectionName(section) || !profile_text::IsValidKeyName(key) ||
      !profile_text::IsValidValue(value)) {
    return false;
  }
  std::optional<std::string> target = ResolveTarget(path);
  if (!target) return false;
  // A read-only file or folder, and anything but a regular file (a FIFO, a
  // link to a device), is left alone before any lock is taken; the file is
  // checked again under the lock.
  struct stat st {};
  if (::stat(target->c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || !MayWrite(*target, false))) {
    return false;
  }
  if (!MayWrite(FolderOf(*target), true)) return false;
  WriteLock lock(FolderOf(*target));
  Contents c = Load(*target);
  if (c.exists && !c.readable) return false;
  std::optional<std::string> text = profile_text::SetValue(c.text, section, key, value);
  if (!text) return false;
  if (c.exists && !MayWrite(*target, false)) return false;
  if (c.exists && *text == c.text) return true;
  std::optional<std::string> bytes = EncodeText(*text, c.encoding);
  if (!bytes) return false;
  SweepLeftovers(*target);
  Ownership own;
  own.keep = c.exists && ::stat(target->c_str(), &own.old) == 0;
  return ReplaceFile(*target, *bytes, own);
}

}  // namespace platform::profile
