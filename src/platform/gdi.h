// An off-screen drawing surface of 32-bit pixels, drawn with the rules the
// graph's geometry was designed for (fills exclude their right and bottom
// edges, lines exclude their end point). Pixel-exact and display-free; the UI
// backend only shows it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace platform::gdi {

// Pixels are 0x00RRGGBB, row-major, stride = width, so a toolkit can show
// them without conversion.
using Pixel = std::uint32_t;
constexpr Pixel ToPixel(Color c) {
  return (Pixel{RedOf(c)} << 16) | (Pixel{GreenOf(c)} << 8) | Pixel{BlueOf(c)};
}

class Surface {
 public:
  Surface() = default;
  Surface(int width, int height) : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return pixels_.empty(); }
  const Pixel* Pixels() const { return pixels_.data(); }
  Pixel* Pixels() { return pixels_.data(); }
  Pixel At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> pixels_;
};

}  // namespace platform::gdi
