// Cutting a profile text to a buffer without splitting a character; shared
// by every backend of the profile functions.
#include "platform/profile.h"

namespace platform::profile {

std::size_t CutLength(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // Find the start of the character that holds byte `limit`, at most 3 back.
  std::size_t lead = limit;
  while (lead > 0 && limit - lead < 3 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) {
    --lead;
  }
  unsigned char b = static_cast<unsigned char>(text[lead]);
  std::size_t length = b >= 0xF0 && b <= 0xF7 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (b >= 0xF8 || lead == limit || lead + length <= limit) return limit;
  // Only a real sequence is kept whole; stray bytes are cut where they fall.
  for (std::size_t i = lead + 1; i < lead + length && i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return limit;
  }
  return lead;
}

}  // namespace platform::profile
