/*
 * Turns command-line text into argument vectors. SplitCommandLine takes off the program name by
 * plain quote toggling and hands the rest to SplitArguments, which applies the backslash and quote
 * rules one character at a time.
 */
#include "platform/command_line.h"

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const std::size_t n = text.size();
  for (;;) {
    while (i < n && IsBlank(text[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    for (;;) {
      std::size_t slashes = 0;
      // Backslashes are counted before anything else because their meaning depends on whether a
      // quote follows them.
      while (i < n && text[i] == '\\') {
        ++i;
        ++slashes;
      }
      const bool at_end = i >= n;
      const char c = at_end ? '\0' : text[i];
      bool copy = true;
      if (!at_end && c == '"') {
        if (slashes % 2 == 0) {
          if (quoted && i + 1 < n && text[i + 1] == '"') {
            ++i;  // "" inside a quoted run: one literal quote, still quoted
          } else {
            copy = false;
            quoted = !quoted;
          }
        }
        // Either way the run halves. Example: three backslashes and a quote skip the toggle, leave
        // one backslash and copy the quote as a literal.
        slashes /= 2;
      }
      arg.append(slashes, '\\');
      // An unquoted blank ends the argument without being copied; the outer loop then skips any
      // further blanks.
      if (at_end || (!quoted && IsBlank(c))) break;
      if (copy) arg.push_back(c);
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i >= text.size()) return {};
  // The program name knows no escapes: quotes only switch blanks off.
  std::string program;
  bool quoted = false;
  for (; i < text.size() && (quoted || !IsBlank(text[i])); ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
    } else {
      program.push_back(text[i]);
    }
  }
  std::vector<std::string> argv{std::move(program)};
  for (std::string& arg : SplitArguments(text.substr(i))) argv.push_back(std::move(arg));
  return argv;
}

}  // namespace platform
