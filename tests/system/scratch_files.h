// Files, fake programs and environment for system tests that work in a
// temporary folder: fake programs are shell scripts that record how they
// were started, renaming each record into place when it is complete.
#pragma once
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace scratch {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Spit(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A new folder /tmp/<prefix>-XXXXXX; empty when none could be made.
inline fs::path MakeTempFolder(const std::string& prefix) {
  std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) return {};
  return tmpl;
}

// An environment variable set for the life of the object and put back after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1); else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Writes an executable shell script at `where` (its folder made as needed).
inline void WriteScript(const fs::path& where, const std::string& body) {
  fs::create_directories(where.parent_path());
  std::ofstream(where) << "#!/bin/sh\n" << body;
  fs::permissions(where, fs::perms::owner_all);
}

// Script lines that record the script's arguments, NUL-separated, in `file`.
inline std::string RecordArguments(const fs::path& file) {
  const std::string out = file.string();
  return ": > '" + out + ".$$'\n" + "for a in \"$@\"; do printf '%s\\0' \"$a\" >> '" + out + ".$$'; done\n" + "mv '" +
         out + ".$$' '" + out + "'\n";
}

// Waits for a file a started program writes; it renames it into place
// when complete.
inline std::optional<std::string> AwaitFile(const fs::path& p) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(p)) return Slurp(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

inline Args SplitNul(const std::string& text) {
  Args args;
  std::string cur;
  for (char c : text) {
    if (c == '\0') {
      args.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  return args;
}

// The arguments a fake program recorded in `file`, once it has.
inline std::optional<Args> AwaitArguments(const fs::path& file) {
  auto text = AwaitFile(file);
  if (!text) return std::nullopt;
  return SplitNul(*text);
}

}  // namespace scratch
