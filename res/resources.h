// The program's resources by id: dialog templates, menus, strings.
#pragma once
#include <memory>
#include <string>

#include "platform/dialog_template.h"
#include "platform/menu.h"
#include "res/resource_ids.h"

namespace res {

const platform::ui::DialogTemplate& MainDialogTemplate();
const platform::ui::DialogTemplate& AboutDialogTemplate();
// A fresh copy of a menu resource; null for an unknown id.
std::unique_ptr<platform::ui::Menu> LoadMenu(int id);
// The text of a string resource; empty for an unknown id.
std::string LoadString(int id);

}  // namespace res
