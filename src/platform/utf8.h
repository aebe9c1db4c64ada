// UTF-8 text as the program handles it: bytes that may or may not be valid,
// cut to a limit without splitting a character, and checked before they go
// where only valid text may stand. Pure functions over bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::utf8 {

// The code point that starts at text[i], with `i` moved past it; nothing
// when the bytes there are not well-formed UTF-8: a stray continuation
// byte, a sequence cut short, an overlong form, a surrogate, or a code
// point past U+10FFFF.
std::optional<std::uint32_t> NextCodePoint(std::string_view text, std::size_t& i);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void Append(std::string& out, std::uint32_t codePoint);

// Whether all of `text` is well-formed UTF-8.
bool IsValid(std::string_view text);

// The length of `text` cut to at most `limit` bytes without splitting a
// character at the end: a whole multi-byte sequence that would cross the
// limit is left out. Bytes that are not UTF-8 are cut where they fall.
std::size_t CutLength(std::string_view text, std::size_t limit);

// The first `count` characters of `text`. A character is a byte and the
// continuation bytes (10xxxxxx) that follow it, so a character of any
// script is kept whole.
std::string_view FirstChars(std::string_view text, std::size_t count);

}  // namespace platform::utf8
