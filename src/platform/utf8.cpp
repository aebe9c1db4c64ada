/*
 * Decodes, encodes, checks and cuts UTF-8 held as raw bytes. NextCodePoint is the one decoder, and
 * IsValid is just repeated calls to it from the start, so both reject exactly the same forms.
 * CutLength and FirstChars do not decode. They only tell lead bytes from continuation bytes
 * (10xxxxxx), so text that is not valid UTF-8 still gets a length or prefix instead of an error.
 */
#include "platform/utf8.h"

#include <cstdint>

namespace platform::utf8 {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

unsigned char ByteAt(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

}  // namespace

// Precondition: i < text.size(). Leads 0xC0, 0xC1 and 0xF5 and above are rejected up front, so
// two-byte sequences need no overlong check later.
std::optional<std::uint32_t> NextCodePoint(std::string_view text, std::size_t& i) {
  const unsigned char c = ByteAt(text, i);
  std::size_t extra = 0;
  std::uint32_t cp = 0;
  if (c < 0x80) {
    ++i;
    return c;
  } else if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    cp = c & 0x07;
  } else {
    return std::nullopt;
  }
  // The sequence needs bytes i through i+extra, so i+extra must be a valid index. Example: "\xC3"
  // alone has i=0, extra=1 and size 1, so nothing is returned and i stays put.
  if (i + extra >= text.size()) return std::nullopt;
  for (std::size_t k = 1; k <= extra; ++k) {
    const unsigned char cc = ByteAt(text, i + k);
    if (!IsContinuation(cc)) return std::nullopt;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF.
  if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return std::nullopt;
  }
  i += extra + 1;
  return cp;
}

void Append(std::string& out, std::uint32_t codePoint) {
  const std::uint32_t cp = codePoint;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsValid(std::string_view text) {
  // Empty text is valid. On failure, i is not advanced, so the loop ends through the false return.
  for (std::size_t i = 0; i < text.size();) {
    if (!NextCodePoint(text, i)) return false;
  }
  return true;
}

std::size_t CutLength(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // Find the start of the character that holds byte `limit`, at most 3 back.
  std::size_t lead = limit;
  while (lead > 0 && limit - lead < 3 && IsContinuation(ByteAt(text, lead))) --lead;
  const unsigned char b = ByteAt(text, lead);
  // From the example, lead byte 0xC3 gives length 2. Since 1+2 > 2, the character crosses the
  // limit.
  const std::size_t length = b >= 0xF0 && b <= 0xF7 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // If the byte at the limit starts a character, or the character ends at or before the limit,
  // cutting at the limit splits nothing.
  if (b >= 0xF8 || lead == limit || lead + length <= limit) return limit;
  // Only a real sequence is kept whole; stray bytes are cut where they fall.
  for (std::size_t i = lead + 1; i < lead + length && i < text.size(); ++i) {
    if (!IsContinuation(ByteAt(text, i))) return limit;
  }
  // From the example, the whole "é" is dropped and the length is 1.
  return lead;
}

std::string_view FirstChars(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  // A count of 0 gives an empty view. A stray continuation byte at the start is taken into the
  // first character.
  for (std::size_t chars = 0; end < text.size() && chars < count; ++chars) {
    ++end;
    while (end < text.size() && IsContinuation(ByteAt(text, end))) ++end;
  }
  return text.substr(0, end);
}

}  // namespace platform::utf8
