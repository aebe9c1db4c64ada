/*
 * Holds a menu as a vector of items, each a command, a separator or a popup that owns its submenu.
 * Positions are indexes into that vector, and CmdUI writes an update handler's enable and check
 * answers back into the item at its position.
 */
#include "platform/menu.h"

namespace platform::ui {

void Menu::AppendItem(unsigned id, std::string text) {
  Item item;
  item.id = id;
  item.text = std::move(text);
  items_.push_back(std::move(item));
}

void Menu::AppendSeparator() {
  Item item;
  item.separator = true;
  items_.push_back(std::move(item));
}

// The returned submenu lives on the heap behind the unique_ptr, so the reference stays valid when
// later appends grow the vector.
Menu& Menu::AppendPopup(std::string text) {
  Item item;
  item.id = kPopupId;
  item.text = std::move(text);
  item.popup = std::make_unique<Menu>();
  items_.push_back(std::move(item));
  return *items_.back().popup;
}

// Later items shift down one position, and removing a popup destroys its whole submenu.
bool Menu::RemoveItem(int position) {
  if (position < 0 || position >= GetMenuItemCount()) return false;
  items_.erase(items_.begin() + position);
  return true;
}

unsigned Menu::GetMenuItemID(int position) const {
  const Item* item = ItemAt(position);
  if (item == nullptr || item->separator) return kSeparatorId;
  return item->popup ? kPopupId : item->id;
}

Menu* Menu::GetSubMenu(int position) const {
  const Item* item = ItemAt(position);
  return item != nullptr ? item->popup.get() : nullptr;
}

const Menu::Item* Menu::ItemAt(int position) const {
  if (position < 0 || position >= GetMenuItemCount()) return nullptr;
  return &items_[static_cast<std::size_t>(position)];
}

Menu::Item* Menu::ItemAt(int position) {
  if (position < 0 || position >= GetMenuItemCount()) return nullptr;
  return &items_[static_cast<std::size_t>(position)];
}

// Depth-first in item order. Popup items themselves are never matched, only the commands inside
// them.
Menu::Item* Menu::FindCommand(unsigned id) {
  for (Item& item : items_) {
    if (item.popup) {
      if (Item* found = item.popup->FindCommand(id)) return found;
    } else if (!item.separator && item.id == id) {
      return &item;
    }
  }
  return nullptr;
}

// handled is set even without a menu, so the caller learns that a handler answered.
void CmdUI::Enable(bool on) {
  handled = true;
  if (menu == nullptr) return;
  if (Menu::Item* item = menu->ItemAt(index)) item->enabled = on;
}

void CmdUI::SetCheck(bool on) {
  handled = true;
  if (menu == nullptr) return;
  if (Menu::Item* item = menu->ItemAt(index)) {
    item->checked = on;
    item->checkable = true;
  }
}

}  // namespace platform::ui
