// The registry on Linux: a hive file in the user's configuration folder, and
// the start-up programs' key backed by XDG autostart entries.
//
// Every change is a read-modify-write of the whole hive under an advisory
// lock (flock on registry.reg.lock), written to a temporary file, synced and
// renamed over the hive, so a reader sees the old or the new file and never
// a torn one, and two writers never lose each other's values. A hive that
// cannot be read or parsed to its end (or is no regular file at all) is
// never replaced: writes fail, reads see what could be parsed, and the user
// is told once on standard error. A hive without any write bit is read-only.
// A hive that is a symbolic link is written through to its target, and one
// in UTF-16LE is written back in UTF-16LE.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/command_line.h"
#include "platform/desktop_entry.h"
#include "platform/hive.h"
#include "platform/linux/files.h"
#include "platform/registry.h"
#include "platform/text_encoding.h"
#include "platform/utf8.h"

namespace platform {
namespace {

constexpr std::size_t kMaxHiveBytes = 16u << 20;
constexpr std::size_t kMaxDesktopBytes = 64u << 10;
constexpr std::string_view kCommandKey = "X-Brivanta-Command";

long ErrnoToResult(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS: return kRegAccessDenied;
    case ENOENT: return kRegNotFound;
    default: return kRegWriteFault;
  }
}

long Replaced(int err) { return err == 0 ? kRegSuccess : ErrnoToResult(err); }

// An autostart entry, or nothing worth reading there.
std::string ReadEntryFile(const std::string& path) {
  files::ReadResult read = files::ReadRegularFile(path, kMaxDesktopBytes);
  return read.status == files::ReadStatus::kOk ? std::move(read.bytes) : std::string();
}

// mkdir -p with private folders.
bool MakeDirs(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(path.substr(0, slash))) return false;
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// An autostart entry's file name must stay inside the autostart folder.
bool IsSafeEntryName(std::string_view name) {
  if (name.empty() || name.size() > 200 || name.front() == '.') return false;
  if (name.find('/') != std::string_view::npos) return false;
  return IsStorableValueName(name);
}

std::string_view TextOf(const RegValue& value) {
  const auto* p = reinterpret_cast<const char*>(value.data.data());
  std::string_view text(p, value.data.size());
  const std::size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

class HiveRegistry : public Registry {
 public:
  explicit HiveRegistry(std::string config_dir)
      : app_dir_(config_dir + "/brivanta"),
        hive_path_(app_dir_ + "/registry.reg"),
        lock_path_(hive_path_ + ".lock"),
        autostart_dir_(config_dir + "/autostart") {}

  long OpenKey(std::string_view subkey, RegAccess access, RegHandle* key) override {
    if (key == nullptr) return kRegInvalidParameter;
    if (!IsRun(subkey) && !LoadHive().parsed.hive.Exists(subkey)) return kRegNotFound;
    return AddHandle(subkey, access, key);
  }

  long CreateKey(std::string_view subkey, RegHandle* key) override {
    if (key == nullptr) return kRegInvalidParameter;
    if (!IsRun(subkey)) {
      if (!IsStorableKeyPath(subkey)) return kRegInvalidParameter;
      const long rc = ChangeHive([&](Hive& hive) {
        if (hive.Exists(subkey)) return false;
        hive.Ensure(subkey);
        return true;
      });
      if (rc != kRegSuccess) return rc;
    }
    return AddHandle(subkey, RegAccess::kAllAccess, key);
  }

  long ReadValue(RegHandle key, std::string_view name, RegValue* value) override {
    std::optional<Open> open = Find(key);
    if (!open) return kRegInvalidHandle;
    if (open->run) return ReadEntry(name, value);
    const Loaded loaded = LoadHive();
    const HiveKey* k = loaded.parsed.hive.Find(open->path);
    const RegValue* v = k == nullptr ? nullptr : k->Find(name);
    if (v == nullptr) return kRegNotFound;
    if (value != nullptr) *value = *v;
    return kRegSuccess;
  }

  long SetValue(RegHandle key, std::string_view name, const RegValue& value) override {
    std::optional<Open> open = Find(key);
    if (!open) return kRegInvalidHandle;
    if (open->access != RegAccess::kAllAccess) return kRegAccessDenied;
    if (open->run) return WriteEntry(name, value);
    if (!IsStorableValueName(name)) return kRegInvalidParameter;
    return ChangeHive([&](Hive& hive) {
      hive.Ensure(open->path).Set(name, value);
      return true;
    });
  }

  long DeleteValue(RegHandle key, std::string_view name) override {
    std::optional<Open> open = Find(key);
    if (!open) return kRegInvalidHandle;
    if (open->access != RegAccess::kAllAccess) return kRegAccessDenied;
    if (open->run) return DeleteEntry(name);
    bool found = false;
    const long rc = ChangeHive([&](Hive& hive) {
      HiveKey* k = hive.Find(open->path);
      found = k != nullptr && k->Erase(name);
      return found;
    });
    if (rc != kRegSuccess) return rc;
    return found ? kRegSuccess : kRegNotFound;
  }

  long CloseKey(RegHandle key) override {
    std::lock_guard lock(mutex_);
    return handles_.erase(key) == 1 ? kRegSuccess : kRegInvalidHandle;
  }

 private:
  struct Open {
    std::string path;
    RegAccess access;
    bool run;
  };
  struct Loaded {
    ParsedHive parsed;
    bool writable = true;  // read and parsed to its end (or absent)
    TextEncoding encoding = TextEncoding::kUtf8;
  };

  static bool IsRun(std::string_view subkey) { return SameRegName(subkey, kRunKey); }

  long AddHandle(std::string_view subkey, RegAccess access, RegHandle* key) {
    std::lock_guard lock(mutex_);
    *key = next_++;
    handles_[*key] = Open{std::string(subkey), access, IsRun(subkey)};
    return kRegSuccess;
  }

  std::optional<Open> Find(RegHandle key) {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(key);
    if (it == handles_.end()) return std::nullopt;
    return it->second;
  }

  Loaded LoadHive() const {
    Loaded loaded;
    const files::ReadResult read = files::ReadRegularFile(hive_path_, kMaxHiveBytes);
    if (read.status == files::ReadStatus::kMissing) return loaded;
    loaded.writable = false;
    if (read.status != files::ReadStatus::kOk) {
      ReportUnusable(files::DescribeReadFailure(read, kMaxHiveBytes));
      return loaded;
    }
    std::optional<DecodedText> decoded = DecodeText(read.bytes);
    if (!decoded) {
      ReportUnusable("is not valid UTF-16");
      return loaded;
    }
    loaded.encoding = decoded->encoding;
    loaded.parsed = ParseHive(decoded->text);
    if (!loaded.parsed.complete) {
      ReportUnusable("cannot be understood at line " + std::to_string(loaded.parsed.bad_line));
      return loaded;
    }
    loaded.writable = true;
    return loaded;
  }

  // One line for the user, the first time only: the hive is read again for
  // every value, and a save writes several.
  void ReportUnusable(const std::string& reason) const {
    std::lock_guard lock(mutex_);
    if (reported_) return;
    reported_ = true;
    std::fprintf(stderr, "brivanta: the preferences file %s %s; it is left as it is and preferences are not saved\n",
                 hive_path_.c_str(), reason.c_str());
  }

  // Applies `change` to the hive under the lock; `change` answers whether it
  // changed anything worth writing.
  template <class Change>
  long ChangeHive(Change change) {
    if (!MakeDirs(app_dir_)) return ErrnoToResult(errno);
    files::ExclusiveLock lock(lock_path_, files::LockOn::kLockFile);
    if (!lock.locked()) return ErrnoToResult(lock.error());
    Loaded loaded = LoadHive();
    if (!loaded.writable) return kRegBadStore;
    if (!change(loaded.parsed.hive)) return kRegSuccess;
    const std::optional<std::string> target = files::WriteTarget(hive_path_);
    if (!target) return kRegWriteFault;
    // A hive without any write bit is the owner's wish that it stay as it
    // is; root, whom the kernel lets write anything, respects it too.
    struct stat st {};
    if (::stat(target->c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      return kRegAccessDenied;
    }
    const std::optional<std::string> bytes = EncodeText(FormatHive(loaded.parsed.hive), loaded.encoding);
    if (!bytes) return kRegInvalidData;
    return Replaced(files::ReplaceViaFixedTemporary(*target, *target + ".tmp", *bytes, 0600));
  }

  std::string EntryPath(std::string_view name) const {
    return autostart_dir_ + "/" + std::string(name) + ".desktop";
  }

  // Value names know no case, file names do: the entry of `name` is the file
  // of that exact name, else one that differs from it in case only.
  std::optional<std::string> ExistingEntry(std::string_view name) const {
    const std::string exact = EntryPath(name);
    struct stat st {};
    if (::stat(exact.c_str(), &st) == 0) {
      if (S_ISREG(st.st_mode)) return exact;
      return std::nullopt;
    }
    DIR* dir = ::opendir(autostart_dir_.c_str());
    if (dir == nullptr) return std::nullopt;
    const std::string wanted = std::string(name) + ".desktop";
    std::optional<std::string> found;
    while (const dirent* e = ::readdir(dir)) {
      if (!SameRegName(e->d_name, wanted)) continue;
      const std::string path = autostart_dir_ + "/" + e->d_name;
      if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        found = path;
        break;
      }
    }
    ::closedir(dir);
    return found;
  }

  long ReadEntry(std::string_view name, RegValue* value) const {
    if (!IsSafeEntryName(name)) return kRegNotFound;
    const std::optional<std::string> path = ExistingEntry(name);
    if (!path) return kRegNotFound;
    const std::string text = ReadEntryFile(*path);
    std::optional<std::string> command = DesktopEntryValue(text, kCommandKey);
    if (!command) command = DesktopEntryValue(text, "Exec");
    if (value != nullptr) *value = RegValue{RegType::kString, StringBytes(command.value_or(""))};
    return kRegSuccess;
  }

  long WriteEntry(std::string_view name, const RegValue& value) const {
    if (!IsSafeEntryName(name)) return kRegInvalidParameter;
    if (value.type != RegType::kString && value.type != RegType::kExpandString) return kRegInvalidData;
    const std::string_view command = TextOf(value);
    for (char c : command) {
      if (static_cast<unsigned char>(c) < 0x20) return kRegInvalidData;
    }
    if (!utf8::IsValid(command)) return kRegInvalidData;
    const std::vector<std::string> argv = SplitCommandLine(command);
    if (argv.empty() || argv.front().empty()) return kRegInvalidData;
    std::string entry = "[Desktop Entry]\nType=Application\n";
    entry += "Name=" + EscapeDesktopString(name) + "\n";
    entry += "Exec=" + EscapeDesktopString(DesktopExecLine(argv)) + "\n";
    entry += "Terminal=false\n";
    entry += std::string(kCommandKey) + "=" + EscapeDesktopString(command) + "\n";
    if (!MakeDirs(autostart_dir_)) return ErrnoToResult(errno);
    // Entries of different names never share a temporary file, nor do two
    // processes writing the same entry; rename keeps one of their texts.
    const std::string path = ExistingEntry(name).value_or(EntryPath(name));
    return Replaced(files::ReplaceViaFixedTemporary(path, path + ".tmp-" + std::to_string(::getpid()), entry, 0644));
  }

  long DeleteEntry(std::string_view name) const {
    if (!IsSafeEntryName(name)) return kRegNotFound;
    const std::optional<std::string> path = ExistingEntry(name);
    if (!path) return kRegNotFound;
    if (::unlink(path->c_str()) != 0) return ErrnoToResult(errno);
    return kRegSuccess;
  }

  const std::string app_dir_;
  const std::string hive_path_;
  const std::string lock_path_;
  const std::string autostart_dir_;
  mutable std::mutex mutex_;
  mutable bool reported_ = false;
  std::map<RegHandle, Open> handles_;
  RegHandle next_ = 1;
};

}  // namespace

std::string UserConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.config";
}

std::unique_ptr<Registry> MakeHiveRegistry(std::string config_dir) {
  return std::make_unique<HiveRegistry>(std::move(config_dir));
}

std::unique_ptr<Registry> MakeLinuxRegistry() { return MakeHiveRegistry(UserConfigDir()); }

}  // namespace platform
