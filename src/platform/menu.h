// Menus as plain data: the tray popup and the window's own menu are built
// from these, and the backend shows them.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

inline constexpr unsigned kSeparatorId = 0;
inline constexpr unsigned kPopupId = 0xFFFFFFFFu;

class Menu {
 public:
  struct Item {
    unsigned id = kSeparatorId;
    std::string text;
    bool separator = false;
    bool checked = false;
    bool checkable = false;  // an update handler has set its check mark
    bool enabled = true;
    std::unique_ptr<Menu> popup;
  };

  void AppendItem(unsigned id, std::string text);
  void AppendSeparator();
  Menu& AppendPopup(std::string text);
  bool RemoveItem(int position);

  int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
  // The command id at a position: kSeparatorId for a separator, kPopupId for
  // an item that opens a submenu, kSeparatorId too for a position out of range.
  unsigned GetMenuItemID(int position) const;
  Menu* GetSubMenu(int position) const;
  const Item* ItemAt(int position) const;
  Item* ItemAt(int position);
  // The first item with this command id, searched through submenus too.
  Item* FindCommand(unsigned id);

 private:
  std::vector<Item> items_;
};

// The state through which a command's update handler sets its menu item.
class CmdUI {
 public:
  Menu* menu = nullptr;        // the menu that holds the item
  Menu* parentMenu = nullptr;  // the menu that holds `menu` as a submenu, if any
  int index = 0;               // position of the item in `menu`
  int indexMax = 0;            // item count of `menu` when the walk began
  unsigned id = 0;
  bool handled = false;        // an update handler answered

  void Enable(bool on);
  void SetCheck(bool on);
};

}  // namespace platform::ui
