// The two encodings our text files come in: UTF-8 (with or without a
// byte-order mark) and UTF-16LE with a byte-order mark, as the registry
// editor and the profile functions of the program's home platform write
// them. Files are handled as UTF-8 in memory and written back in the
// encoding they were read in.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class TextEncoding { kUtf8, kUtf16Le };

struct DecodedText {
  TextEncoding encoding = TextEncoding::kUtf8;
  std::string text;  // UTF-8; a UTF-16 file's byte-order mark is dropped
};

// The file's bytes as UTF-8 text. A file that starts with FF FE is UTF-16LE;
// nothing when such a file has an odd length or a lone surrogate. Any other
// file is passed through as it is (a UTF-8 byte-order mark included).
std::optional<DecodedText> DecodeText(std::string_view bytes);

// The bytes to write for `text` in `encoding`: UTF-16LE gets its byte-order
// mark; nothing when the text is not valid UTF-8 and so has no UTF-16 form.
std::optional<std::string> EncodeText(std::string_view text, TextEncoding encoding);

}  // namespace platform
