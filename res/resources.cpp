/*
 * Builds the program's resources in code: the main and About dialog templates, the tray menu and
 * one string, each found by id. The style helpers return a default ControlStyle with one or two
 * flags set, and the Build functions fill in a template's caption, font, box in dialog units and
 * control list. The two template accessors build their template once, on the first call, and then
 * return a reference to that same object. LoadMenu instead builds a new menu on every call and
 * hands ownership to the caller.
 */
#include "res/resources.h"

namespace res {
namespace {

using platform::ui::ControlKind;
using platform::ui::ControlStyle;
using platform::ui::ControlTemplate;
using platform::ui::DialogTemplate;
using platform::ui::DluBox;
using platform::ui::TextAlign;

// Shown centred in the strip along the main dialog's bottom edge: y 185 plus height 8 reaches 193
// of the box's 198.
constexpr const char* kNotice = "Brivanta keeps your Quorvel connection in view.";

// Each helper starts from a default-constructed ControlStyle, so every flag it does not set keeps
// its default.
ControlStyle Centred() {
  ControlStyle s;
  s.align = TextAlign::Center;
  return s;
}
ControlStyle VCentred() {
  ControlStyle s;
  s.verticalCenter = true;
  return s;
}
ControlStyle Sunken() {
  ControlStyle s;
  s.sunken = true;
  return s;
}
ControlStyle Bordered() {
  ControlStyle s;
  s.bordered = true;
  return s;
}
// The accelerate check box may wrap its text over several lines and takes part in Tab navigation.
ControlStyle AccelerateStyle() {
  ControlStyle s;
  s.multiLine = true;
  s.tabStop = true;
  return s;
}
ControlStyle PushStyle() {
  // Builds on Centred, so push buttons get centred text and a tab stop.
  ControlStyle s = Centred();
  s.tabStop = true;
  return s;
}
ControlStyle ComboStyle() {
  ControlStyle s;
  s.verticalScroll = true;
  s.tabStop = true;
  return s;
}

// The main window is 269 by 198 dialog units in 8 pt MS Shell Dlg, with system menu and minimise
// box, centred when shown.
DialogTemplate BuildMain() {
  DialogTemplate t;
  t.id = kMainDialog;
  t.caption = kProductName;
  t.fontName = "MS Shell Dlg";
  t.pointSize = 8;
  t.box = DluBox{0, 0, 269, 198};
  t.systemMenu = true;
  t.minimizeBox = true;
  t.centered = true;
  // Each item gives id, kind, text, box as x, y, width and height, and style; id -1 marks labels
  // and frames that have no id of their own.
  t.items = {
      {1001, ControlKind::PushLikeCheckBox, "ACCELLERATE!", {20, 11, 66, 33}, AccelerateStyle()},
      {2, ControlKind::PushButton, "&Minimize", {102, 11, 66, 33}, PushStyle()},
      {1007, ControlKind::PushButton, "&Quit", {184, 11, 66, 33}, PushStyle()},
      {-1, ControlKind::Static, kNotice, {0, 185, 269, 8}, Centred()},
      {-1, ControlKind::Static, "Duration", {11, 116, 28, 8}, {}},
      {-1, ControlKind::Static, "Network Interface", {11, 62, 60, 12}, VCentred()},
      {-1, ControlKind::Static, "Bytes Sent", {127, 92, 45, 8}, {}},
      {-1, ControlKind::Static, "Bytes Received", {127, 104, 49, 8}, {}},
      {1009, ControlKind::Static, "Static", {41, 116, 83, 10}, Sunken()},
      {1011, ControlKind::Static, "Static", {177, 104, 83, 10}, Sunken()},
      {1012, ControlKind::Static, "Static", {177, 92, 83, 10}, Sunken()},
      {1015, ControlKind::Static, "Status", {41, 104, 83, 10}, Sunken()},
      {-1, ControlKind::Static, "Status", {11, 104, 28, 8}, {}},
      {1016, ControlKind::Static, "Status", {41, 92, 83, 10}, Sunken()},
      {1017, ControlKind::Static, "Type", {11, 92, 28, 8}, {}},
      {-1, ControlKind::GroupBox, "Actions", {8, 1, 256, 50}, {}},
      {-1, ControlKind::GroupBox, "Statistics", {8, 82, 256, 99}, {}},
      {-1, ControlKind::Static, "DurationAcc", {127, 116, 45, 8}, {}},
      {1022, ControlKind::Static, "Static", {177, 116, 83, 10}, Sunken()},
      {1024, ControlKind::Static, "", {41, 131, 219, 44}, Bordered()},
      {1025, ControlKind::Static, "Static", {11, 130, 26, 8}, VCentred()},
      {1027, ControlKind::Static, "Static", {11, 149, 26, 8}, VCentred()},
      {1026, ControlKind::Static, "Static", {11, 167, 26, 8}, VCentred()},
      {1006, ControlKind::DropDownCombo, "", {73, 61, 185, 95}, ComboStyle()},
      {-1, ControlKind::GroupBox, "Settings", {8, 52, 256, 27}, {}},
  };
  return t;
}

// The About box is 185 by 70 dialog units and stays above other windows.
DialogTemplate BuildAbout() {
  DialogTemplate t;
  t.id = kAboutDialog;
  t.caption = kProductName;
  t.fontName = "MS Shell Dlg";
  t.pointSize = 8;
  t.box = DluBox{0, 0, 185, 70};
  t.systemMenu = true;
  t.topmost = true;
  // The version line starts from a std::string so that the concatenation also works when kVersion
  // is a plain character pointer.
  t.items = {
      {1, ControlKind::PushButton, "&OK", {68, 49, 50, 18}, PushStyle()},
      {-1, ControlKind::Static, std::string("Version ") + kVersion, {0, 14, 184, 11}, Centred()},
      {-1, ControlKind::Static, "Copyright (C) 2026 The Brivanta developers", {0, 29, 184, 16}, Centred()},
  };
  return t;
}

// One Settings popup holds the commands, followed by a top-level About item; kCmdAbout appears in
// both places, so both entries send the same command. The popup is filled through the reference
// that AppendPopup returns.
std::unique_ptr<platform::ui::Menu> BuildTrayMenu() {
  auto menu = std::make_unique<platform::ui::Menu>();
  platform::ui::Menu& settings = menu->AppendPopup("Settings");
  settings.AppendItem(kCmdRunAtStartup, "Run at &Startup");
  settings.AppendSeparator();
  settings.AppendItem(kCmdSafety, "Concerned About SAFETY?");
  settings.AppendItem(kCmdFileSharing, "All About File Sharing");
  settings.AppendItem(kCmdTorrents, "Download Torrents Anonymously!");
  settings.AppendItem(kCmdMusicOffer, "eMusic: 25 Free MP3 Downloads!");
  settings.AppendItem(kCmdMusicGames, "Music, Games, Photos");
  settings.AppendItem(kCmdHelp, "Help");
  settings.AppendItem(kCmdAbout, "&About");
  settings.AppendSeparator();
  settings.AppendItem(kCmdExit, "&Exit");
  menu->AppendItem(kCmdAbout, "About");
  return menu;
}

}  // namespace

// A function-local static is initialised once, even under concurrent first calls, and the returned
// reference stays valid until the program ends.
const DialogTemplate& MainDialogTemplate() {
  static const DialogTemplate t = BuildMain();
  return t;
}

const DialogTemplate& AboutDialogTemplate() {
  static const DialogTemplate t = BuildAbout();
  return t;
}

// Only kTrayMenu is known; any other id yields nullptr, which callers must check.
std::unique_ptr<platform::ui::Menu> LoadMenu(int id) {
  if (id == kTrayMenu) return BuildTrayMenu();
  return nullptr;
}

// Any id other than kAboutBoxString yields an empty string, which AddAboutEntry takes as the
// signal to add nothing.
std::string LoadString(int id) {
  if (id == kAboutBoxString) return "&About Brivanta...";
  return {};
}

}  // namespace res
