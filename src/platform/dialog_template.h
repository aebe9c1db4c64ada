// Dialog templates: the controls of a dialog with their ids, kinds, texts
// and rectangles in dialog units, and the conversion of dialog units to
// pixels from the dialog font's average character size.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::ui {

enum class ControlKind {
  PushButton,        // plain push button
  PushLikeCheckBox,  // auto check box drawn as a push button that stays down
  Static,            // label or value field
  GroupBox,          // titled frame
  DropDownCombo,     // combo box with an edit field and a drop-down list
  Custom,            // a child window of the program's own class
};

enum class TextAlign { Left, Center };

struct ControlStyle {
  TextAlign align = TextAlign::Left;
  bool verticalCenter = false;
  bool sunken = false;      // sunken edge around a value field
  bool bordered = false;    // thin border
  bool multiLine = false;
  bool verticalScroll = false;
  bool tabStop = false;
};

// A rectangle in dialog units: horizontal units are a quarter of the average
// character width, vertical units an eighth of the character height.
struct DluBox {
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
};

struct ControlTemplate {
  int id = -1;
  ControlKind kind = ControlKind::Static;
  std::string text;
  DluBox box;
  ControlStyle style;
};

struct DialogTemplate {
  int id = 0;
  std::string caption;
  std::string fontName;  // "MS Shell Dlg" means the desktop's sans-serif font
  int pointSize = 8;
  DluBox box;            // x and y unused; cx and cy give the client size
  bool systemMenu = true;
  bool minimizeBox = false;
  bool topmost = false;
  bool centered = false;
  std::vector<ControlTemplate> items;
};

// The dialog font's base units in pixels: the average width of the 52 Latin
// letters (rounded), and the character height.
struct BaseUnits {
  int x = 6;
  int y = 13;
};

BaseUnits BaseUnitsFromFont(int averageWidthOf52LettersTimes52, int characterHeight);
Rect DluToPixels(const DluBox& box, BaseUnits units);

}  // namespace platform::ui
