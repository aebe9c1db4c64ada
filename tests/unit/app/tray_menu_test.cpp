// The main window's side of the tray icon: the icon it creates, the restore
// on a double click with the skin applied again, hiding on Esc and the
// "&Minimize" button, the popup's commands and check marks.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/DruvexApp.h"
#include "dialog_fixture.h"
#include "platform/dispatch.h"
#include "platform/headless/memory_registry.h"
#include "platform/headless/recording_shell.h"
#include "platform/registry.h"
#include "platform/skin.h"
#include "res/resources.h"

namespace {

using platform::headless::ScriptedTrayHost;
namespace msg = platform::msg;
namespace ui = platform::ui;

// The component name registered in the constructor and unregistered in the destructor; the skin
// engine creates its dispatch object by this name.
constexpr const char* kCountingSkin = "Test.CountingSkin";

// Counts the skin component's "apply" calls.
struct SkinCalls {
  // A function-local static, so every CountingSkin instance and every test share one counter; the
  // fixture constructor sets it back to 0 so each test counts only its own apply calls.
  static int& Applied() {
    static int count = 0;
    return count;
  }
};

// Counts only calls carrying the skin's apply id and answers true to every id, so any dispatch
// call the window makes through the skin engine succeeds.
class CountingSkin : public platform::DispatchComponent {
 public:
  bool Invoke(int dispatchId, std::span<const platform::DispatchArg>) override {
    if (dispatchId == platform::kSkinApply) ++SkinCalls::Applied();
    return true;
  }
};

class TrayMenuTest : public DialogFixture {
 protected:
  TrayMenuTest() {
    hiddenOwnerWindow.DestroyWindow();
    // A desktop whose animation setting reads "on": hiding and restoring
    // show the outline between the window and the tray.
    windowServices.animationSetting = true;
    SkinCalls::Applied() = 0;
    // The factory must be registered before CreateDispatch, which looks the component up by this
    // name; from then on the app's skin engine sends its calls to a CountingSkin.
    platform::RegisterComponent(kCountingSkin, [] { return std::make_unique<CountingSkin>(); });
    app.skinEngine = std::make_unique<platform::DispatchDriver>();
    app.skinEngine->CreateDispatch(kCountingSkin);
  }
  // Removes the name again so the registration does not carry over into the next test.
  ~TrayMenuTest() override { platform::UnregisterComponent(kCountingSkin); }

  // The window as the modal run leaves it: created and shown.
  CDruvexDlg& Shown() {
    CDruvexDlg& dlg = Start();
    // The fixture shows the host itself, then clears the log so expectations see only what the
    // test's own actions record.
    Host().ShowWindow(true);
    windowServices.log.clear();
    return dlg;
  }
  // Adds or removes the value whose presence the "Run at Startup" check mark follows; its data
  // does not matter. Ensure before Erase makes the removal work even when the key was never
  // created.
  void SetStartUpEntry(bool present) {
    if (present) {
      registry.Put(platform::kRunKey, "Brivanta", {platform::RegType::kString, platform::StringBytes("x")});
    } else {
      registry.hive().Ensure(platform::kRunKey).Erase("Brivanta");
    }
  }

  platform::MemoryRegistry registry;
  platform::RecordingShell shell;
  CDruvexApp app;

 private:
  // Installs the fixture's registry and shell as the platform services; declared after the members
  // they refer to, so they are built after those members and torn down before them.
  platform::ScopedService<platform::Registry> registrySlot_{registry};
  platform::ScopedService<platform::Shell> shellSlot_{shell};
};

// The log of one restore: owner change, animated outline, show, redraw, then activation.
const std::vector<std::string> kRestore = {"owner none", "animate", "show", "redraw", "activate window"};

TEST_F(TrayMenuTest, StartupAddsTheProgramsIcon) {
  Shown();
  const ui::TrayIcon* icon = tray.Icon();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->owner, dialog.get());
  // The icon must carry the id, callback message, icon resource and tip the notification tests
  // below rely on.
  EXPECT_EQ(icon->id, 129u);
  EXPECT_EQ(icon->callbackMessage, 0x800Au);
  EXPECT_EQ(icon->icon, 128);
  EXPECT_EQ(icon->tip, "Brivanta");
}

TEST_F(TrayMenuTest, DoubleClickRestoresAndAppliesTheSkinEveryTime) {
  Shown();
  // While shown, the whole restore runs all the same.
  EXPECT_EQ(tray.Mouse(msg::kLButtonDblClk), 1);
  EXPECT_EQ(windowServices.log, kRestore);
  EXPECT_EQ(SkinCalls::Applied(), 1);
  EXPECT_EQ(backend.foreground.size(), 2u);  // the restore's, then the icon's default reaction

  // Hiding first makes the second double click a real restore from the tray.
  Host().PressEscape();
  ASSERT_FALSE(Host().visible);
  windowServices.log.clear();
  EXPECT_EQ(tray.Mouse(msg::kLButtonDblClk), 1);
  EXPECT_TRUE(Host().visible);
  std::vector<std::string> fromTray = kRestore;
  // Inserting before end() - 1 puts "activate hidden" just ahead of "activate window".
  fromTray.insert(fromTray.end() - 1, "activate hidden");
  EXPECT_EQ(windowServices.log, fromTray);
  EXPECT_EQ(SkinCalls::Applied(), 2);
  for (ui::Window* w : backend.foreground) EXPECT_EQ(w, dialog.get());
}

// One notification: the icon id sent as wParam, the mouse message as lParam, the expected answer,
// whether a restore runs (skin applied and log not empty) and how many popups open.
struct NotifyCase {
  const char* name;
  platform::WParam id;
  platform::LParam mouse;
  platform::LResult answer;
  bool restores;
  std::size_t popups;
};

class TrayNotify : public TrayMenuTest, public ::testing::WithParamInterface<NotifyCase> {};

TEST_P(TrayNotify, Answers) {
  Shown();
  // Sent straight to the window rather than through the tray host, so any id and lParam can be
  // tried.
  EXPECT_EQ(dialog->SendMessage(WM_TRAYNOTIFY, GetParam().id, GetParam().mouse), GetParam().answer);
  EXPECT_EQ(SkinCalls::Applied(), GetParam().restores ? 1 : 0);
  EXPECT_EQ(!windowServices.log.empty(), GetParam().restores);
  EXPECT_EQ(backend.popupMenusShown.size(), GetParam().popups);
}

// Only id 129 is answered with 1; a right click opens one popup, while single clicks and
// button-down do nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, TrayNotify,
    ::testing::Values(NotifyCase{"SingleClickDoesNothing", 129, msg::kLButtonUp, 1, false, 0},
                      NotifyCase{"ButtonDownDoesNothing", 129, msg::kLButtonDown, 1, false, 0},
                      NotifyCase{"RightClickOpensThePopup", 129, msg::kRButtonUp, 1, false, 1},
                      NotifyCase{"AnotherIdIsAnswered0", 130, msg::kRButtonUp, 0, false, 0},
                      // The restore looks at the whole value, the default reaction at its low word.
                      NotifyCase{"DoubleClickWithHighBitsDoesNotRestore", 129, 0x10000 | msg::kLButtonDblClk, 1,
                                 false, 0}),
    [](const ::testing::TestParamInfo<NotifyCase>& info) { return std::string(info.param.name); });

// act performs one way of hiding on the dialog host.
struct HideCase {
  const char* name;
  void (*act)(platform::headless::HeadlessDialogHost&);
};

class TrayHide : public TrayMenuTest, public ::testing::WithParamInterface<HideCase> {};

TEST_P(TrayHide, SavesThePreferencesAndHides) {
  Shown();
  GetParam().act(Host());
  EXPECT_FALSE(Host().visible);
  // Hiding must not end the modal run; the window only goes out of sight.
  EXPECT_FALSE(Host().ended);
  // The reverse of a restore: outline first, then the owner change, then the hide.
  EXPECT_EQ(windowServices.log, (std::vector<std::string>{"animate", "owner hidden", "hide"}));
  const platform::HiveKey* saved = registry.Key("SOFTWARE\\Brivanta");
  ASSERT_NE(saved, nullptr);
  EXPECT_NE(saved->Find("CheckPeriodNum"), nullptr);
}

// Click(2) presses the control with id 2; CloseBox is the title bar's close.
INSTANTIATE_TEST_SUITE_P(Table, TrayHide,
                         ::testing::Values(HideCase{"Escape", [](auto& h) { h.PressEscape(); }},
                                           HideCase{"MinimizeButton", [](auto& h) { h.Click(2); }},
                                           HideCase{"CloseBox", [](auto& h) { h.CloseBox(); }}),
                         [](const ::testing::TestParamInfo<HideCase>& info) { return std::string(info.param.name); });

TEST_F(TrayMenuTest, WithoutAnIconTheWindowStaysButThePreferencesAreSaved) {
  // Adding the icon fails, so there is nothing to restore from: Esc leaves the window visible and
  // records nothing, yet the preferences are still written.
  tray.addSucceeds = false;
  Shown();
  Host().PressEscape();
  EXPECT_TRUE(Host().visible);
  EXPECT_TRUE(windowServices.log.empty());
  const platform::HiveKey* saved = registry.Key("SOFTWARE\\Brivanta");
  ASSERT_NE(saved, nullptr);
  EXPECT_NE(saved->Find("CheckPeriodNum"), nullptr);
}

// A refusal while the tray host is absent is not remembered; the same Esc hides once the host is
// back.
TEST_F(TrayMenuTest, WhileTheTrayHostIsGoneTheWindowStaysAndHidesAgainOnceItIsBack) {
  Shown();
  tray.hostPresent = false;
  Host().PressEscape();
  EXPECT_TRUE(Host().visible);
  EXPECT_TRUE(windowServices.log.empty());
  EXPECT_NE(registry.Key("SOFTWARE\\Brivanta"), nullptr);  // saved all the same

  tray.hostPresent = true;
  Host().PressEscape();
  EXPECT_FALSE(Host().visible);
}

TEST_F(TrayMenuTest, HostsThatShowTheMenuGetTheTrayPopupPreparedFreshEachTime) {
  Shown();
  ASSERT_NE(tray.Icon(), nullptr);
  ASSERT_TRUE(tray.Icon()->menu);
  // Checked with the entry present and then absent, on two menus built by separate calls.
  for (bool present : {true, false}) {
    SetStartUpEntry(present);
    // Each call hands back a new menu owned by the caller, so its check mark is computed anew.
    const std::unique_ptr<ui::Menu> popup = tray.Icon()->menu();
    ASSERT_NE(popup, nullptr);
    // What a host gets is the right click's popup, the first submenu of menu 129.
    const std::unique_ptr<ui::Menu> resource = res::LoadMenu(res::kTrayMenu);
    ASSERT_EQ(popup->GetMenuItemCount(), resource->GetSubMenu(0)->GetMenuItemCount());
    for (int i = 0; i < popup->GetMenuItemCount(); ++i)
      EXPECT_EQ(popup->GetMenuItemID(i), resource->GetSubMenu(0)->GetMenuItemID(i)) << i;
    // The owner's walk before an opening marks it, and says the item is a check box.
    dialog->SendMessage(msg::kInitMenuPopup, reinterpret_cast<platform::WParam>(popup.get()), 0);
    const ui::Menu::Item* runAtStartup = popup->FindCommand(res::kCmdRunAtStartup);
    ASSERT_NE(runAtStartup, nullptr);
    EXPECT_EQ(runAtStartup->checked, present);
    EXPECT_TRUE(runAtStartup->checkable);
  }
}

TEST_F(TrayMenuTest, AboutAndExitWorkFromTheTray) {
  Shown();
  Host().PressEscape();
  // onPopupMenu decides which command the shown popup returns.
  backend.onPopupMenu = [](ui::Menu&) { return res::kCmdAbout; };
  tray.Mouse(msg::kRButtonUp);
  EXPECT_EQ(backend.modalDialogsShown, (std::vector<int>{100}));
  // The About box runs modally while the window stays hidden.
  EXPECT_FALSE(Host().visible);  // the About box does not bring the window back

  backend.onPopupMenu = [](ui::Menu&) { return res::kCmdExit; };
  tray.Mouse(msg::kRButtonUp);
  EXPECT_TRUE(Host().ended);
  // Exit ends the modal run with result 0.
  EXPECT_EQ(Host().result, 0);
  dialog.reset();
  // Destroying the window removes the tray icon.
  EXPECT_FALSE(tray.Shown());
}

// ---- check marks -----------------------------------------------------------------

TEST_F(TrayMenuTest, RunAtStartupCarriesItsCheckMarkAndTheOthersKeepTheirState) {
  Shown();
  // True, false, true shows the mark both set and cleared on freshly loaded menus.
  for (bool present : {true, false, true}) {
    SetStartUpEntry(present);
    const std::unique_ptr<ui::Menu> menu = res::LoadMenu(res::kTrayMenu);
    ui::Menu& popup = *menu->GetSubMenu(0);
    popup.ItemAt(3)->enabled = false;  // an item without update handler keeps what it had
    dialog->SendMessage(msg::kInitMenuPopup, reinterpret_cast<platform::WParam>(&popup), 0);
    for (int i = 0; i < popup.GetMenuItemCount(); ++i) {
      const ui::Menu::Item* item = popup.ItemAt(i);
      SCOPED_TRACE(item->text);
      // Only the Run at Startup item ever carries a check, and only while the entry exists.
      EXPECT_EQ(item->checked, present && item->id == res::kCmdRunAtStartup);
      EXPECT_EQ(item->enabled, i != 3);
    }
  }
}

TEST_F(TrayMenuTest, RightClickShowsTheCheckMarkOfTheMomentTheMenuOpens) {
  Shown();
  SetStartUpEntry(true);
  tray.Mouse(msg::kRButtonUp);
  SetStartUpEntry(false);
  tray.Mouse(msg::kRButtonUp);
  ASSERT_EQ(backend.popupMenusShown.size(), 2u);
  // rfind(prefix, 0) == 0 is a prefix test; "[x]" marks a checked item, "|" separates items and
  // "-" is a separator.
  EXPECT_EQ(backend.popupMenusShown[0].rfind("[x]Run at &Startup|-|", 0), 0u) << backend.popupMenusShown[0];
  EXPECT_EQ(backend.popupMenusShown[1].rfind("Run at &Startup|-|", 0), 0u) << backend.popupMenusShown[1];
}

TEST_F(TrayMenuTest, SubmenuItemsStandForTheirFirstCommand) {
  Shown();
  SetStartUpEntry(true);
  ui::Menu menu;
  menu.AppendPopup("Answered").AppendItem(res::kCmdRunAtStartup, "Run");
  menu.AppendPopup("Unanswered").AppendItem(res::kCmdHelp, "Help");
  ui::Menu& separatorFirst = menu.AppendPopup("Separator first");
  separatorFirst.AppendSeparator();
  separatorFirst.AppendItem(res::kCmdHelp, "Help");
  menu.AppendPopup("Nested").AppendPopup("Inner").AppendItem(res::kCmdHelp, "Help");
  menu.AppendPopup("Empty");

  // Calls the handler directly with index 0 and false for the system-menu flag.
  dialog->OnInitMenuPopup(menu, 0, false);

  EXPECT_TRUE(menu.ItemAt(0)->enabled);
  EXPECT_TRUE(menu.ItemAt(0)->checked);  // the handler set the item that opens the submenu
  // The submenu's Help has no handler that enables it, so the item that opens that submenu is
  // disabled.
  EXPECT_FALSE(menu.ItemAt(1)->enabled);
  // Only a command as the first item counts: a separator, a nested popup or no items leave the
  // opener as it was.
  EXPECT_TRUE(menu.ItemAt(2)->enabled);
  EXPECT_TRUE(menu.ItemAt(3)->enabled);
  EXPECT_TRUE(menu.ItemAt(4)->enabled);
}

}  // namespace
