// Files in UTF-16LE with a byte-order mark come in as UTF-8 and go back out
// as the same bytes; what has no faithful form in the other encoding is
// refused instead of being written damaged.
#include <gtest/gtest.h>

#include <string>

#include "platform/text_encoding.h"

namespace platform {
namespace {

// Builds a byte string from the given values, each stored as one char.
std::string Bytes(std::initializer_list<unsigned> values) {
  std::string s;
  for (unsigned v : values) s.push_back(static_cast<char>(v));
  return s;
}

// The FF FE mark selects UTF-16LE. The text is given as UTF-8 without the mark, and encoding it
// back adds the mark again, so the bytes match exactly. For example, E9 00 is U+00E9, which
// becomes C3 A9, and the surrogate pair 3D D8 00 DE becomes the four bytes F0 9F 98 80.
TEST(TextEncoding, Utf16FilesComeInAsUtf8AndGoBackUnchanged) {
  const struct {
    const char* what;
    std::string utf16;
    std::string utf8;
  } cases[] = {
      {"ascii with CRLF", Bytes({0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0}), "a\r\n"},
      {"two-byte and three-byte characters", Bytes({0xFF, 0xFE, 0xE9, 0x00, 0x13, 0x27}), "\xC3\xA9\xE2\x9C\x93"},
      {"a character beyond the basic plane", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80"},
      {"only the mark", Bytes({0xFF, 0xFE}), ""},
  };
  for (const auto& c : cases) {
    const std::optional<DecodedText> decoded = DecodeText(c.utf16);
    ASSERT_TRUE(decoded) << c.what;
    EXPECT_EQ(decoded->encoding, TextEncoding::kUtf16Le) << c.what;
    EXPECT_EQ(decoded->text, c.utf8) << c.what;
    EXPECT_EQ(EncodeText(decoded->text, TextEncoding::kUtf16Le), c.utf16) << c.what;
  }
}

TEST(TextEncoding, OtherFilesPassThroughAsTheyAre) {
  // A UTF-8 mark, the big-endian FE FF mark and bytes that are not valid UTF-8 all come back as
  // kUtf8 with their bytes unchanged. Encoding them as UTF-8 leaves them unchanged too.
  for (const std::string& bytes : {std::string("plain"), std::string("\xEF\xBB\xBF[x]\n"), std::string("\xFE\xFF" "ab"),
                                   std::string("\xff latin1")}) {
    const std::optional<DecodedText> decoded = DecodeText(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->encoding, TextEncoding::kUtf8);
    EXPECT_EQ(decoded->text, bytes);
    EXPECT_EQ(EncodeText(bytes, TextEncoding::kUtf8), bytes);
  }
}

TEST(TextEncoding, DamagedUtf16AndTextWithoutAUtf16FormAreRefused) {
  const struct {
    const char* what;
    std::string utf16;
  } damaged[] = {
      {"odd length", Bytes({0xFF, 0xFE, 'a', 0, 'b'})},
      {"high surrogate at the end", Bytes({0xFF, 0xFE, 'a', 0, 0x3D, 0xD8})},
      {"high surrogate before a letter", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 'a', 0})},
      {"low surrogate alone", Bytes({0xFF, 0xFE, 0x00, 0xDE, 'a', 0})},
  };
  // UTF-16 with an odd byte count, or with a surrogate that has no partner, is refused on reading.
  for (const auto& c : damaged) EXPECT_FALSE(DecodeText(c.utf16)) << c.what;
  // On writing, a byte that never starts a character, a cut sequence, an encoded surrogate and an
  // overlong form are all refused, because none of them has a UTF-16 form.
  for (const char* text : {"\xff", "a\xC3", "\xED\xA0\x80", "\xC0\xAF"}) {
    EXPECT_FALSE(EncodeText(text, TextEncoding::kUtf16Le)) << text;
  }
}

}  // namespace
}  // namespace platform
