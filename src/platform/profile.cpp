// The reads that every backend of the profile functions builds on its own
// ReadValue: the typed read and the copy into a caller's buffer.
#include "platform/profile.h"

#include <algorithm>

#include "platform/profile_text.h"
#include "platform/utf8.h"

namespace platform::profile {

int ReadInt(const std::string& path, std::string_view section, std::string_view key, int defaultValue) {
  const std::optional<std::string> value = ReadValue(path, section, key);
  return value ? profile_text::ParseInt(*value) : defaultValue;
}

std::size_t CopyCut(std::string_view text, std::span<char> out) {
  if (out.empty()) return 0;
  text = text.substr(0, text.find('\0'));
  const std::size_t n = utf8::CutLength(text, out.size() - 1);
  std::copy_n(text.begin(), n, out.begin());
  out[n] = '\0';
  return n;
}

std::size_t ReadString(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view defaultText, std::span<char> out) {
  if (out.empty()) return 0;
  const std::optional<std::string> value = ReadValue(path, section, key);
  return CopyCut(value ? std::string_view(*value) : defaultText, out);
}

}  // namespace platform::profile
