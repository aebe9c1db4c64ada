/*
 * Converts file bytes to and from the UTF-8 text held in memory. DecodeText passes unmarked input
 * through as it is. Input with the FF FE mark is decoded two bytes at a time, with surrogate pairs
 * joined into one code point. EncodeText returns UTF-8 text unchanged. For UTF-16LE it writes the
 * mark, then walks the text's code points and splits any above FFFF into a pair.
 */
#include "platform/text_encoding.h"

#include <cstdint>

#include "platform/utf8.h"

namespace platform {
namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

// Low byte first. Callers pass only values below 0x10000, so the high byte fits in one char.
void AppendUnit(std::string& out, std::uint32_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>(unit >> 8));
}

std::optional<std::string> Utf16LeToUtf8(std::string_view bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() / 2);
  auto unit = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8);
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    std::uint32_t cp = unit(i);
    // A low surrogate that comes first, with no high one before it, is rejected.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // If i+2 reaches the end, there is no second unit to complete the pair.
      if (i + 2 >= bytes.size()) return std::nullopt;
      const std::uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    utf8::Append(out, cp);
  }
  return out;
}

std::optional<std::string> Utf8ToUtf16Le(std::string_view text) {
  std::string out(kUtf16LeMark);
  out.reserve(2 + text.size() * 2);
  for (std::size_t i = 0; i < text.size();) {
    // NextCodePoint must advance i, because the loop has no step of its own.
    const std::optional<std::uint32_t> cp = utf8::NextCodePoint(text, i);
    if (!cp) return std::nullopt;
    if (*cp < 0x10000) {
      AppendUnit(out, *cp);
    } else {
      // For example, U+1F600 gives v = 0xF600, which becomes D83D and then DE00.
      const std::uint32_t v = *cp - 0x10000;
      AppendUnit(out, 0xD800 + (v >> 10));
      AppendUnit(out, 0xDC00 + (v & 0x3FF));
    }
  }
  return out;
}

}  // namespace

std::optional<DecodedText> DecodeText(std::string_view bytes) {
  if (!bytes.starts_with(kUtf16LeMark)) return DecodedText{TextEncoding::kUtf8, std::string(bytes)};
  std::optional<std::string> text = Utf16LeToUtf8(bytes.substr(kUtf16LeMark.size()));
  if (!text) return std::nullopt;
  return DecodedText{TextEncoding::kUtf16Le, std::move(*text)};
}

std::optional<std::string> EncodeText(std::string_view text, TextEncoding encoding) {
  // UTF-8 output is returned without checking that it is valid.
  if (encoding == TextEncoding::kUtf8) return std::string(text);
  return Utf8ToUtf16Le(text);
}

}  // namespace platform
