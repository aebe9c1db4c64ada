// The text of a profile (INI) file and the two things done to it: look a
// key up, and set a key with every other byte left alone.
//
// The rules, chosen to read what people hand-edit and to never damage it:
//  - A line is the bytes up to a LF; a CR right before the LF belongs to the
//    line ending, so CRLF files stay CRLF. The last line may lack an ending.
//  - A line whose first non-blank byte is '[' opens a section; its name runs
//    to the first ']' (or to the end of the line when the ']' is missing)
//    and is trimmed.
//  - A line whose first non-blank byte is ';' or '#' is a comment.
//  - Any other line with an '=' is a key: the name is the trimmed text
//    before the first '=', the value the trimmed text after it, ending at
//    the first NUL byte (values are zero-terminated texts to their readers).
//  - Section and key names compare without regard to ASCII case.
//  - Keys before the first section belong to no section and are never found.
//  - When a section or key occurs more than once the first one, in file
//    order, is the one read and the one replaced.
//
// Pure functions over bytes: no files, no allocation beyond the result.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform::profile_text {

// The value of [section] key, or nothing when the section or the key is
// absent. A key that is present with an empty value gives an empty text.
std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key);

// Whether a section name, key name or value can be stored without changing
// the shape of the file and reads back as itself: no line breaks or NUL
// anywhere; names non-empty and free of outer blanks; a section name without
// ']'; a key name without '=' that does not look like a header or a comment.
// A value may hold anything else; its outer blanks are trimmed on reading.
bool IsValidSectionName(std::string_view section);
bool IsValidKeyName(std::string_view key);
bool IsValidValue(std::string_view value);

// The text with [section] key set to value: the key's line keeps everything
// up to the value (indent, the name as written, blanks around '=') and gets
// the new value; a missing key is added after the last key of the first
// section of that name (right after its header when it has none); a missing
// section is added at the end of the text, after a blank line when the text
// is not empty. New lines use the text's line ending (that of its first
// line; LF when it has none). Nothing when a name or the value is invalid.
std::optional<std::string> SetValue(std::string_view text, std::string_view section,
                                    std::string_view key, std::string_view value);

// Integer conversions of value texts.
// Signed: leading blanks, an optional sign, then decimal digits up to the
// first non-digit; no digits gives 0; beyond 32 bits saturates.
int ParseInt(std::string_view value);
// Unsigned: leading blanks, then decimal digits up to the first non-digit
// (a sign is a non-digit); no digits gives 0; beyond 32 bits saturates.
unsigned ParseUnsigned(std::string_view value);

}  // namespace platform::profile_text
