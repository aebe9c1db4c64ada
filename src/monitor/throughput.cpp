/*
 * Pure arithmetic and formatting for the sampler; neither function reads any window or platform
 * state.
 */
#include "monitor/throughput.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace monitor {

std::int32_t ThroughputFigure(std::uint32_t counter, std::uint32_t lastCounter, std::uint32_t speedScale) {
  const std::uint32_t divisor = speedScale == 0 ? 1 : speedScale;
  // Example: last reading 4294967000, now 200, so the counter fell; unsigned subtraction gives
  // 496, which is then divided by the scale.
  const std::uint32_t figure =
      counter >= lastCounter ? counter / divisor - lastCounter / divisor : (counter - lastCounter) / divisor;
  constexpr std::uint32_t kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(figure > kMax ? kMax : figure);
}

std::string PercentLabel(double percent) {
  char text[32];
  // One byte is held back so the % sign always fits after the digits.
  const auto result = std::to_chars(text, text + sizeof text - 1, percent, std::chars_format::fixed, 1);
  if (result.ec != std::errc{}) return "%";  // no label is that wide
  *result.ptr = '%';
  return std::string(text, result.ptr + 1);
}

}  // namespace monitor
