// Desktop Entry files (the session's autostart entries): the escapes of a
// string value and the quoting of an Exec line.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The string escapes of a value: \\, \n, \t, \r, and \s for a leading blank.
std::string EscapeDesktopString(std::string_view text);
std::string UnescapeDesktopString(std::string_view text);

// An Exec value (before the string escapes) that runs `argv`: arguments with
// reserved characters are double-quoted with ", `, $ and \ escaped inside;
// % is doubled so no argument is taken for a field code.
std::string DesktopExecLine(std::span<const std::string> argv);

// The value of `key` in the "[Desktop Entry]" group, string escapes undone.
std::optional<std::string> DesktopEntryValue(std::string_view file_text, std::string_view key);

}  // namespace platform
