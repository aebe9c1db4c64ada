// Profile files on Linux: read whole, changed one key at a time under a lock
// on their folder, and replaced atomically with their owner, mode and links
// kept.
#include "platform/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/linux/files.h"
#include "platform/profile_text.h"
#include "platform/text_encoding.h"

namespace platform::profile {
namespace {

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

// Writable for us and not marked read-only. The kernel lets root write
// anything; a file or folder without any write bit is still taken as the
// owner's wish that it stay as it is.
bool MayWrite(const std::string& path, bool folder) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return ::access(path.c_str(), folder ? (W_OK | X_OK) : W_OK) == 0;
}

}  // namespace

std::optional<std::string> ReadValue(const std::string& path, std::string_view section,
                                     std::string_view key) {
  if (path.empty()) return std::nullopt;
  Contents c = Load(path);
  if (!c.readable) return std::nullopt;
  return profile_text::FindValue(c.text, section, key);
}

bool WriteString(const std::string& path, std::string_view section, std::string_view key,
                 std::string_view value) {
  if (path.empty()) return false;
  if (!profile_text::IsValidSectionName(section) || !profile_text::IsValidKeyName(key) ||
      !profile_text::IsValidValue(value)) {
    return false;
  }
  std::optional<std::string> target = files::WriteTarget(path);
  if (!target) return false;
  // A read-only file or folder, and anything but a regular file (a FIFO, a
  // link to a device), is left alone before any lock is taken; the file is
  // checked again under the lock.
  struct stat st {};
  if (::stat(target->c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || !MayWrite(*target, false))) {
    return false;
  }
  const std::string folder = files::FolderOf(*target);
  if (!MayWrite(folder, true)) return false;
  // The folder is locked around the read-modify-replace, so two processes
  // that save at once each see the other's keys and none is lost: not a lock
  // file beside the settings, so nothing is left next to them and every
  // user who may write there can take it. Where the folder cannot be
  // locked the write goes on unlocked rather than being lost.
  files::ExclusiveLock lock(folder, files::LockOn::kFolder);
  Contents c = Load(*target);
  if (c.exists && !c.readable) return false;
  std::optional<std::string> text = profile_text::SetValue(c.text, section, key, value);
  if (!text) return false;
  if (c.exists && !MayWrite(*target, false)) return false;
  if (c.exists && *text == c.text) return true;
  std::optional<std::string> bytes = EncodeText(*text, c.encoding);
  if (!bytes) return false;
  files::Ownership own;
  own.keep = c.exists && ::stat(target->c_str(), &own.old) == 0;
  return files::ReplaceViaUniqueTemporary(*target, *bytes, own);
}

}  // namespace platform::profile
