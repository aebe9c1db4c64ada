// What changed between two pictures of a window, so that a display backend
// sends only that to the display.
#pragma once
#include <cstdint>
#include <span>

#include "platform/types.h"

namespace platform::gdi {

// The smallest rectangle holding every pixel that differs between two
// pictures of the same size (row-major 32-bit pixels, stride = width); an
// empty rectangle when they are the same. Pictures too small for the size
// count as wholly changed.
Rect ChangedArea(std::span<const std::uint32_t> before, std::span<const std::uint32_t> after, int width, int height);

}  // namespace platform::gdi
