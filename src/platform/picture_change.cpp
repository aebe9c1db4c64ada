#include "platform/picture_change.h"

#include <algorithm>
#include <cstddef>

namespace platform::gdi {

Rect ChangedArea(std::span<const std::uint32_t> before, std::span<const std::uint32_t> after, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const auto w = static_cast<std::size_t>(width);
  if (before.size() / w < static_cast<std::size_t>(height) || after.size() / w < static_cast<std::size_t>(height))
    return Rect{0, 0, width, height};

  // Starts inverted (left = width, right = 0) so the first changed row sets every edge; rows run
  // top-down, so bottom is simply the last changed row plus one.
  Rect bounds{width, height, 0, 0};
  for (int y = 0; y < height; ++y) {
    const auto was = before.subspan(static_cast<std::size_t>(y) * w, w);
    const auto now = after.subspan(static_cast<std::size_t>(y) * w, w);
    const auto first = std::mismatch(now.begin(), now.end(), was.begin()).first;
    if (first == now.end()) continue;
    // For width 5 with pixels 1 and 3 changed, first is index 1 and the reverse mismatch points at
    // index 3, so rend() - last is 4, an exclusive right edge.
    const auto last = std::mismatch(now.rbegin(), now.rend(), was.rbegin()).first;
    bounds.left = std::min(bounds.left, static_cast<int>(first - now.begin()));
    bounds.right = std::max(bounds.right, static_cast<int>(now.rend() - last));
    bounds.top = std::min(bounds.top, y);
    bounds.bottom = y + 1;
  }
  // With no changed row, right stays 0 and left stays width, which gives the empty rectangle.
  return bounds.right > bounds.left ? bounds : Rect{};
}

}  // namespace platform::gdi
