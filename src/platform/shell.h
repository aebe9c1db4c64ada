// Starting programs and opening web pages, the way the program's callers
// expect of the desktop's shell: one call, nothing waited for, and a result
// that is greater than 32 when the thing was started and a small error code
// otherwise.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

// How a started program's window should come up. Programs on this system
// choose for themselves; the value is carried for callers and test doubles.
enum class ShowCommand : int { kHide = 0, kShowNormal = 1, kShowMinimized = 2, kShowMaximized = 3, kShow = 5 };

// Results of Shell::Execute. A value above kShellLastError means started.
inline constexpr std::intptr_t kShellFileNotFound = 2;
inline constexpr std::intptr_t kShellPathNotFound = 3;
inline constexpr std::intptr_t kShellAccessDenied = 5;   // not executable, or a refused kind of address
inline constexpr std::intptr_t kShellOutOfMemory = 8;
inline constexpr std::intptr_t kShellBadFormat = 11;     // a file the system cannot run
inline constexpr std::intptr_t kShellNoAssociation = 31;  // no program for this verb or address
inline constexpr std::intptr_t kShellLastError = 32;
inline constexpr std::intptr_t kShellStarted = 42;

inline bool ShellStarted(std::intptr_t result) { return result > kShellLastError; }

class Shell {
 public:
  virtual ~Shell() = default;

  // Opens `file` with `verb` ("" or "open"):
  //   - an http or https address goes to the user's browser (`parameters`
  //     are not passed on); any other address scheme is refused;
  //   - a path with a '/' is taken from the current folder; a bare name is
  //     looked for in the current folder, then along PATH;
  //   - `parameters` are split into arguments by the command-line rules of
  //     command_line.h and given to the program as they are, never to a
  //     command interpreter;
  //   - `directory`, when not empty, is the program's working folder.
  virtual std::intptr_t Execute(std::string_view verb, std::string_view file, std::string_view parameters,
                                std::string_view directory, ShowCommand show) = 0;
};

// The shell of this system: posix_spawn for programs, xdg-open for pages.
std::unique_ptr<Shell> MakeLinuxShell();

}  // namespace platform
