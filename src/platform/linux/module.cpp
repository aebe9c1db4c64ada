#include "platform/module.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// readlink() into a buffer that grows until the whole target fits.
std::string ReadLink(const char* path) {
  std::vector<char> buf(512);
  for (;;) {
    ssize_t n = ::readlink(path, buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string ModuleFileName() {
  std::string path = ReadLink("/proc/self/exe");
  // When the executable was replaced or removed while running (an update),
  // the kernel names it "<path> (deleted)"; the program still belongs at
  // <path>, so that is where its files are looked for.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted) && !Exists(path)) {
    path.resize(path.size() - kDeleted.size());
  }
  return path;
}

char PathSeparator() { return '/'; }

std::string CurrentDirectory() {
  std::vector<char> buf(512);
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
}

}  // namespace platform
