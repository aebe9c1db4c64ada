// The hive and the settings file replaced by something that is not a
// regular file — a FIFO, a link to /dev/zero, a directory, a socket — read as
// absent (defaults) without blocking or filling the memory, refuse every
// write, and stay exactly what they were.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/profile.h"
#include "platform/registry.h"
#include "system/bounded_child.h"
#include "system/scratch_files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

enum class Kind { kFifo, kDevZeroLink, kDirectory, kSocket };

struct SpecialFile {
  const char* what;
  Kind kind;
};

constexpr SpecialFile kSpecialFiles[] = {
    {"FIFO", Kind::kFifo},
    {"link to /dev/zero", Kind::kDevZeroLink},
    {"directory", Kind::kDirectory},
    {"socket", Kind::kSocket},
};

bool Make(Kind kind, const fs::path& path) {
  fs::create_directories(path.parent_path());
  switch (kind) {
    case Kind::kFifo: return ::mkfifo(path.c_str(), 0600) == 0;
    case Kind::kDevZeroLink: return ::symlink("/dev/zero", path.c_str()) == 0;
    case Kind::kDirectory: return ::mkdir(path.c_str(), 0700) == 0;
    case Kind::kSocket: {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      if (path.string().size() >= sizeof addr.sun_path) return false;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
      const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      if (fd >= 0) ::close(fd);
      return ok;
    }
  }
  return false;
}

// What the special file is, for the comparison before and after.
std::string Describe(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  std::string d = "mode " + std::to_string(st.st_mode) + " inode " + std::to_string(st.st_ino);
  if (S_ISLNK(st.st_mode)) d += " -> " + fs::read_symlink(path).string();
  if (S_ISDIR(st.st_mode)) d += fs::is_empty(path) ? " empty" : " not empty";
  return d;
}

class SpecialFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch::MakeTempFolder("brv-special");
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

// Each special file, once as the hive and once as the settings file.
TEST_F(SpecialFiles, ReadAsDefaultsAndNeverWritten) {
  const struct {
    const char* store;
    fs::path path;
    std::function<std::string(const fs::path& folder, const fs::path& file)> use;
  } stores[] = {
      {"hive", "config/brivanta/registry.reg",
       [](const fs::path& folder, const fs::path&) -> std::string {
         std::unique_ptr<Registry> registry = MakeHiveRegistry((folder / "config").string());
         RegHandle key = 0;
         if (registry->OpenKey("SOFTWARE\\Brivanta", RegAccess::kRead, &key) != kRegNotFound) {
           return "the key reads as present";
         }
         if (registry->CreateKey("SOFTWARE\\Brivanta", &key) == kRegSuccess) return "a write succeeded";
         return "";
       }},
      {"settings file", "app/brivanta.ini",
       [](const fs::path&, const fs::path& file) -> std::string {
         if (profile::ReadValue(file, "main", "idleseconds")) return "a key reads as present";
         if (profile::ReadInt(file, "log", "mbdelete", 1) != 1) return "not the default";
         if (profile::WriteString(file, "main", "idleseconds", "12")) return "a write succeeded";
         return "";
       }},
  };
  for (const auto& store : stores) {
    for (const SpecialFile& special : kSpecialFiles) {
      SCOPED_TRACE(std::string(store.store) + " is a " + special.what);
      const fs::path folder = root_ / (std::string(store.store) + " " + special.what);
      const fs::path file = folder / store.path;
      ASSERT_TRUE(Make(special.kind, file));
      const std::string before = Describe(file);
      // A memory limit turns a reader that has no cap into a failure
      // (not under AddressSanitizer, whose shadow memory needs far more).
      EXPECT_EQ(scratch::RunBounded([&] {
#ifndef __SANITIZE_ADDRESS__
                  const rlimit limit{1u << 30, 1u << 30};
                  ::setrlimit(RLIMIT_AS, &limit);
#endif
                  return store.use(folder, file);
                }),
                "");
      EXPECT_EQ(Describe(file), before);
    }
  }
}

}  // namespace
}  // namespace platform
