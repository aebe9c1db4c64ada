// Plain value types shared by the platform layer and the program: points,
// rectangles, colours and the message numbers the program's windows speak.
#pragma once
#include <cstdint>

namespace platform {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Right and bottom are exclusive, as in every rectangle of the program.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A colour as the program names it: red in the low byte, then green, then blue.
using Color = std::uint32_t;
constexpr Color Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return Color{r} | (Color{g} << 8) | (Color{b} << 16);
}
constexpr std::uint8_t RedOf(Color c) { return c & 0xFF; }
constexpr std::uint8_t GreenOf(Color c) { return (c >> 8) & 0xFF; }
constexpr std::uint8_t BlueOf(Color c) { return (c >> 16) & 0xFF; }

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// Message numbers. The values are those the program's handlers and stored
// callbacks were written against, so they stay fixed.
namespace msg {
inline constexpr unsigned kNull = 0x0000;
inline constexpr unsigned kPaint = 0x000F;
inline constexpr unsigned kEraseBackground = 0x0014;
inline constexpr unsigned kSettingChange = 0x001A;
inline constexpr unsigned kIconEraseBackground = 0x0027;
inline constexpr unsigned kQueryDragIcon = 0x0037;
inline constexpr unsigned kCommand = 0x0111;
inline constexpr unsigned kSysCommand = 0x0112;
inline constexpr unsigned kTimer = 0x0113;
inline constexpr unsigned kInitMenuPopup = 0x0117;
inline constexpr unsigned kMouseMove = 0x0200;
inline constexpr unsigned kLButtonDown = 0x0201;
inline constexpr unsigned kLButtonUp = 0x0202;
inline constexpr unsigned kLButtonDblClk = 0x0203;
inline constexpr unsigned kRButtonDown = 0x0204;
inline constexpr unsigned kRButtonUp = 0x0205;
inline constexpr unsigned kRButtonDblClk = 0x0206;
inline constexpr unsigned kMButtonDown = 0x0207;
inline constexpr unsigned kMButtonUp = 0x0208;
inline constexpr unsigned kApp = 0x8000;
}  // namespace msg

// Notification codes carried in the high word of a command's wParam.
namespace notify {
inline constexpr unsigned kClicked = 0;       // a button was clicked
inline constexpr unsigned kSelChange = 1;     // a combo box selection changed
inline constexpr unsigned kEditChange = 5;    // text typed into a combo box
}  // namespace notify

// Entries of the window's own menu.
inline constexpr unsigned kSysMinimize = 0xF020;
inline constexpr unsigned kSysClose = 0xF060;

// Dialog results and the standard command ids.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

constexpr WParam MakeWParam(unsigned low, unsigned high) {
  return static_cast<WParam>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
constexpr unsigned LowWord(std::uintptr_t v) { return static_cast<unsigned>(v & 0xFFFF); }
constexpr unsigned HighWord(std::uintptr_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFF); }

}  // namespace platform
