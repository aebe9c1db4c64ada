// UTF-8 texts: which are valid, where a text is cut without splitting a
// character, and the first characters of a text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace platform::utf8 {
namespace {

TEST(Utf8, ValidityFollowsTheEncodingRules) {
  struct Case {
    const char* what;
    std::string text;
    bool valid;
  };
  // Besides cut sequences and stray bytes, three kinds of well-formed-looking bytes are invalid:
  // overlong forms, surrogates, and anything past U+10FFFF. NUL counts as an ordinary character.
  const Case cases[] = {
      {"empty", "", true},
      {"mixed scripts", "ascii é ✓ 😀 журнал", true},
      {"largest code point", "\xF4\x8F\xBF\xBF", true},
      {"last of the BMP", "\xEF\xBF\xBF", true},
      {"NUL is a character", std::string("a\0b", 3), true},
      {"stray continuation byte", "\x80", false},
      {"lead byte at the end", "\xC3", false},
      {"sequence cut short at the end", "a\xE2\x82", false},
      {"lead byte before ASCII", "\xC3(", false},
      {"overlong two bytes", "\xC0\x80", false},
      {"overlong three bytes", "\xE0\x80\x80", false},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"never a lead byte", "\xFF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValid(c.text), c.valid) << c.what;
}

// Each length of sequence at its edges decodes to its code point and
// encodes back to the same bytes.
TEST(Utf8, CodePointsDecodeAndEncodeBackToTheSameBytes) {
  struct Case {
    std::string bytes;
    std::uint32_t codePoint;
  };
  // Each case is the lowest or highest code point of one sequence length: 1 byte up to 7F, 2 bytes
  // from 80 to 7FF, 3 bytes from 800 to FFFF, and 4 bytes from 10000 to 10FFFF.
  const Case cases[] = {
      {std::string(1, '\0'), 0x0},   {"\x7F", 0x7F},         {"\xC2\x80", 0x80},
      {"\xDF\xBF", 0x7FF},           {"\xE0\xA0\x80", 0x800}, {"\xE2\x82\xAC", 0x20AC},
      {"\xEF\xBF\xBF", 0xFFFF},      {"\xF0\x90\x80\x80", 0x10000}, {"\xF4\x8F\xBF\xBF", 0x10FFFF},
  };
  for (const Case& c : cases) {
    // The trailing "x" checks that NextCodePoint stops at the end of the sequence. The index must
    // advance by exactly the sequence length and not take in the next byte.
    const std::string text = c.bytes + "x";
    std::size_t i = 0;
    EXPECT_EQ(NextCodePoint(text, i), c.codePoint) << std::hex << c.codePoint;
    EXPECT_EQ(i, c.bytes.size()) << std::hex << c.codePoint;
    std::string encoded;
    Append(encoded, c.codePoint);
    EXPECT_EQ(encoded, c.bytes) << std::hex << c.codePoint;
  }
}

TEST(Utf8, CutKeepsWholeCharactersAndCutsStrayBytesWhereTheyFall) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t limit;
    std::size_t length;
  };
  // CutLength keeps the longest prefix, up to the limit, that does not split a valid character.
  // For "a\xC3\xA9z" with limit 2, the é spans bytes 1 and 2, so only 1 byte is kept. Stray
  // continuation bytes, and bytes that cannot start a sequence, count one byte each, so the cut
  // may fall between them.
  const Case cases[] = {
      {"shorter than the limit", "abc", 5, 3},
      {"exactly the limit", "abc", 3, 3},
      {"limit 0", "abc", 0, 0},
      {"two-byte character ends at the limit", "a\xC3\xA9z", 3, 3},
      {"two-byte character crosses the limit", "a\xC3\xA9z", 2, 1},
      {"three-byte character, one byte in", "\xE2\x82\xAC", 1, 0},
      {"three-byte character, two bytes in", "\xE2\x82\xAC", 2, 0},
      {"four-byte character, three bytes in", "\xF0\x9F\x93\xB6x", 3, 0},
      {"four-byte character whole", "\xF0\x9F\x93\xB6x", 4, 4},
      {"run of stray continuation bytes", "aaa\x80\x80\x80\x80", 5, 5},
      {"lead byte without its continuation", "a\xE2zz", 2, 2},
      {"never a lead byte", "\xF8\x80\x80", 2, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(CutLength(c.text, c.limit), c.length) << c.what;
}

// At every limit, a valid text cut is valid again and as long as it can be.
TEST(Utf8, CutOfValidTextIsValidAndLongestAtEveryLimit) {
  // The 13-byte text holds characters of 1, 2, 3, 4, 1 and 2 bytes. The loop runs the limit from 0
  // to 14, one past the end.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xD0\xB6";
  // Every possible cut point of the text is tried, including limits beyond its end.
  for (std::size_t limit = 0; limit <= text.size() + 1; ++limit) {
    const std::size_t n = CutLength(text, limit);
    ASSERT_LE(n, limit);
    EXPECT_TRUE(IsValid(text.substr(0, n))) << "limit " << limit;
    if (n < text.size()) {
      // The next character would not have fitted.
      std::size_t next = n + 1;
      while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
      // next is the index just past the character that starts at n, found by skipping bytes of the
      // form 10xxxxxx. It lying beyond the limit shows that the cut could not have kept that
      // character.
      EXPECT_GT(next, limit) << "limit " << limit;
    }
  }
}

TEST(Utf8, FirstCharsCountsCharactersNotBytes) {
  struct Case {
    std::string text;
    std::size_t count;
    std::string_view first;
  };
  const Case cases[] = {
      {"abc", 2, "ab"},
      {"ab", 5, "ab"},
      {"abc", 0, ""},
      {"zoë", 3, "zoë"},
      {"жу", 1, "ж"},
      {"\xF0\x9F\x98\x80x", 1, "\xF0\x9F\x98\x80"},
      {"\xFF\xFE", 1, "\xFF"},
      // Continuation bytes belong to the byte before them, whatever it is.
      {"\x80\x80" "a", 1, "\x80\x80"},
  };
  // A character here is one byte plus any continuation bytes that follow it. So 0xFF counts as one
  // character, and continuation bytes at the start form one character together.
  for (const Case& c : cases) EXPECT_EQ(FirstChars(c.text, c.count), c.first) << c.text << " " << c.count;
}

}  // namespace
}  // namespace platform::utf8
