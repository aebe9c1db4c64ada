// Profile (INI) files: read one key, write one key.
//
// The text rules (sections, keys, comments, case-insensitive names, which of
// several equal keys counts) are those of profile_text.h. On top of them:
//  - A file that is missing or cannot be read reads as empty: every key
//    takes its default.
//  - A write changes only the one key's line (or adds the key, the section,
//    the file); every other byte stays as it was, line endings included.
//  - A write replaces the file atomically (a new file in the same folder,
//    flushed to disk, renamed over the old one, the folder flushed too): a
//    crash or kill at any moment leaves the old file or the new one, never
//    a mix. A write that would change nothing leaves the file untouched.
//  - A file or folder that is read-only (no write permission, or no write
//    bit at all, which also holds for root) is never changed: the write
//    fails. A file that exists but cannot be read is never overwritten.
//  - A symbolic link is followed: the file it names is replaced, the link
//    stays.
// Texts are bytes (UTF-8 here), passed through unchanged.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::profile {

// The value of [section] key in the file, or nothing when absent.
std::optional<std::string> ReadValue(const std::string& path, std::string_view section,
                                     std::string_view key);

// The key's integer value (profile_text::ParseInt); the default when the
// file, the section or the key is absent.
int ReadInt(const std::string& path, std::string_view section, std::string_view key,
            int defaultValue);

// Copies the key's text, or the default text when the key is absent, into
// out, cut to out.size() - 1 bytes and zero-terminated. The cut never splits
// a UTF-8 character. Returns the count of bytes copied (without the zero).
std::size_t ReadString(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view defaultText, std::span<char> out);

// Copies `text` up to its first zero byte into out, cut as ReadString cuts;
// the count of bytes copied. What ReadString does with the text it found.
std::size_t CopyCut(std::string_view text, std::span<char> out);

// Sets [section] key = value; false when the file could not be written or
// a name or the value cannot be stored (profile_text::IsValid*).
bool WriteString(const std::string& path, std::string_view section, std::string_view key,
                 std::string_view value);

}  // namespace platform::profile
