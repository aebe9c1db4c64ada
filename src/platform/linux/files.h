// File plumbing of the Linux backends that keep files (the hive, the
// autostart entries, the settings file): the descriptor owner, reading a
// file that may be something other than a file, writing everything, and
// replacing a file atomically under one of two policies.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::files {

// Owns one file descriptor and closes it when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept;
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release();
  void Close();

 private:
  int fd_ = -1;
};

// ---- reading -------------------------------------------------------------------

// Reading a file that a user, another program or an accident may have made
// into something other than a file: only a regular file is read, and only up
// to a size cap. The open never waits (a FIFO would block it until a writer
// came), and a device or a directory is refused before anything is read.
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

// ---- writing -------------------------------------------------------------------

// Writes all of `data`, going on after short writes and interruptions.
bool WriteAll(int fd, std::string_view data);

// The folder part of a path: "." for a bare name, "/" for a file in the root.
std::string FolderOf(const std::string& path);

// The file a write must replace: the target of a symbolic link (dotfile
// managers link settings into a repository), so the link stays. A link to a
// file that does not exist yet names the file to create; a chain of
// dangling links is not followed further than one step. Nothing when the
// link cannot be resolved.
std::optional<std::string> WriteTarget(const std::string& path);

// Flushes a folder, so that a rename in it reaches the disk.
bool SyncFolder(const std::string& folder);

// An exclusive advisory lock (flock), waited for and held for the life of
// the object.
enum class LockOn {
  kLockFile,  // a lock file of its own, created (0600) when missing, never through a link
  kFolder,    // the folder itself: nothing is left beside the files it guards
};

class ExclusiveLock {
 public:
  ExclusiveLock(const std::string& path, LockOn on);
  ~ExclusiveLock();
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

  bool locked() const { return locked_; }
  int error() const { return error_; }  // errno when not locked

 private:
  UniqueFd fd_;
  bool locked_ = false;
  int error_ = 0;
};

// The two ways a file is replaced atomically: the new text goes to a
// temporary file in the same folder, flushed to disk, renamed over the file,
// and the folder flushed too, so the file holds its old text or its new one
// whatever happens meanwhile.

// Through the fixed temporary name `temp`, which the caller keeps other
// writers away from (a lock, or a name of its own). The temporary file is
// always a new file of ours: a stale one (or a link planted there) is
// removed first, and the create is exclusive and follows no link. The file
// keeps its permissions; a new one gets `mode`. 0, or the errno of the step
// that failed.
int ReplaceViaFixedTemporary(const std::string& path, const std::string& temp, std::string_view content,
                             mode_t mode);

// The owner and permissions the replacement gets: those of the file it
// replaces (`keep`, with `old` its stat), or for a new file 0666 less the
// umask.
struct Ownership {
  bool keep = false;
  struct stat old {};
};

// Through a temporary file of a unique name: a nameless one (O_TMPFILE)
// named only just before the rename, or where the file system has none, a
// name with this process's id. Leftovers of processes that died between
// naming and renaming are removed first; those of live processes are
// theirs. False when any step failed; the file is then as it was.
bool ReplaceViaUniqueTemporary(const std::string& target, std::string_view content, const Ownership& ownership);

}  // namespace platform::files
