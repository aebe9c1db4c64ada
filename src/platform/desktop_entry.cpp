/*
 * Escaping and unescaping go one character at a time and keep no state beyond the position. The
 * value lookup scans line by line and tracks only whether the current group is the desktop entry
 * group.
 */
#include "platform/desktop_entry.h"

namespace platform {
namespace {

// Any of these characters in an argument forces quoting, and so does an empty argument.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

}  // namespace

std::string EscapeDesktopString(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case ' ':
        // Only a leading blank becomes \s, so a value's first space survives the blank trimming
        // after '=' in DesktopEntryValue.
        out += i == 0 ? "\\s" : " ";
        break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string UnescapeDesktopString(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end is copied as it is.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    switch (text[++i]) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      // Unknown escapes keep both characters, so \x reads back unchanged.
      default:
        out.push_back('\\');
        out.push_back(text[i]);
    }
  }
  return out;
}

std::string DesktopExecLine(std::span<const std::string> argv) {
  std::string line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line.push_back(' ');
    const bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string::npos;
    if (quote) line.push_back('"');
    for (char c : arg) {
      if (c == '%') {
        line += "%%";
        continue;
      }
      // Example: a$b contains the reserved $, so it is written as "a\$b".
      if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) line.push_back('\\');
      line.push_back(c);
    }
    if (quote) line.push_back('"');
  }
  return line;
}

std::optional<std::string> DesktopEntryValue(std::string_view file_text, std::string_view key) {
  bool in_group = false;
  std::size_t pos = 0;
  while (pos < file_text.size()) {
    const std::size_t end = file_text.find('\n', pos);
    std::string_view line = file_text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? file_text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with('[')) {
      // Any group header resets the flag, so keys in later groups are ignored until the desktop
      // entry group appears again.
      in_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_group || !line.starts_with(key)) continue;
    std::string_view rest = line.substr(key.size());
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    // starts_with alone also matches longer keys; requiring '=' after optional blanks rejects
    // ExecX=... when Exec is asked for.
    if (rest.empty() || rest.front() != '=') continue;
    rest.remove_prefix(1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return UnescapeDesktopString(rest);
  }
  return std::nullopt;
}

}  // namespace platform
