// The tray icon's life over a scripted tray host: its flags through adds,
// re-adds and removes, the default reaction to mouse actions, and hiding a
// window into the tray and back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "controls/SystemTray.h"
#include "platform/dialog.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/scripted_tray.h"
#include "platform/services.h"
#include "res/resources.h"

namespace {

using platform::LParam;
using platform::LResult;
using platform::Rect;
using platform::WParam;
using platform::headless::ScriptedTrayHost;
namespace msg = platform::msg;
namespace ui = platform::ui;

// An application-range message id, offset by 10 from msg::kApp; every add and re-add must carry it
// as the icon's callback message.
constexpr unsigned kCallback = msg::kApp + 10;
// The id the icon is added under; HandleIconNotification reacts only to notifications for this id
// and answers 0 for any other, such as kIconId + 1 or 0.
constexpr unsigned kIconId = 129;

// A window that keeps every message it gets.
class RecordingWindow : public ui::Window {
 public:
  // One recorded call; entries are kept in arrival order, so back() is the most recent, for
  // example the kCommand that follows a popup choice.
  struct Message {
    unsigned message;
    WParam wParam;
    LParam lParam;
  };
  // Records first and then forwards to the base, so default handling still runs and even messages
  // the base consumes are kept.
  LResult WindowProc(unsigned message, WParam wParam, LParam lParam) override {
    received.push_back({message, wParam, lParam});
    return ui::Window::WindowProc(message, wParam, lParam);
  }
  std::vector<Message> received;
};

// Installs the headless backend, the scripted tray host and the scripted window services as
// ambient services for one test. Members are destroyed in reverse order, so trayIcon goes first
// while the host slot is still installed, and its destructor can still delete the icon.
class TrayFixture : public ::testing::Test {
 protected:
  // Runs after every member is built, so backend already exists when the owner asks it for a
  // hidden host.
  TrayFixture() {
    // The hidden owner lives for the process; each test starts without it.
    hiddenOwnerWindow.DestroyWindow();
    // Gives owner a live host, so it counts as an existing target window; once it is destroyed,
    // GetTargetWindow returns nullptr.
    owner.AttachHost(backend.CreateHiddenHost(owner));
  }
  // Wraps Create with the fixed owner, callback, icon 128 and id. In the flag table its result
  // equals the host's scripted add answer, or true when no answer is scripted.
  bool CreateIcon(const std::string& tip = "Brivanta") {
    return trayIcon.Create(&owner, kCallback, tip, 128, kIconId);
  }

  platform::headless::HeadlessBackend backend;
  ScriptedTrayHost host;
  platform::headless::ScriptedWindowServices services;
  // Each slot refers to an object declared above it, so the service is constructed before its slot
  // and outlives it.
  platform::ScopedService<ui::Backend> backendSlot{backend};
  platform::ScopedService<ui::TrayHost> hostSlot{host};
  platform::ScopedService<ui::WindowServices> servicesSlot{services};
  // Declared before trayIcon, so it is still alive when the icon's destructor sends its delete
  // with owner as icon.owner.
  RecordingWindow owner;
  CSystemTray trayIcon;
};

// ---- the flags ---------------------------------------------------------------

enum class Event { Create, TaskbarCreated, WorkAreaChanged, OtherSettingChanged, Remove };

struct Step {
  Event event;
  // With nullopt the step runs against the host's reset state, which has no queued add result and
  // deletes that succeed.
  std::optional<bool> hostAnswer = std::nullopt;  // how the host answers this step's call, if it makes one
};

// A snapshot of the four state members CSystemTray keeps, read directly after the last step.
struct Flags {
  bool enabled, hidden, removed, pending;
  // The defaulted comparison checks all four fields; EXPECT_EQ also needs the printer below to
  // show them on failure.
  friend bool operator==(const Flags&, const Flags&) = default;
};

std::ostream& operator<<(std::ostream& os, const Flags& f) {
  return os << "{enabled " << f.enabled << ", hidden " << f.hidden << ", removed " << f.removed << ", pending "
            << f.pending << "}";
}

// name becomes the test-name suffix; adds and deletes are the expected totals of host Add and
// Delete calls over all steps.
struct FlagCase {
  const char* name;
  std::vector<Step> steps;
  Flags expected;
  int adds;
  int deletes;
};

class TrayFlags : public TrayFixture, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(TrayFlags, FollowTheIconsLife) {
  for (const Step& step : GetParam().steps) {
    // Resetting the host before each step keeps one step's answer from reaching the next. A
    // scripted answer becomes the only queued add result and also decides whether a delete
    // succeeds.
    host.addResults.clear();
    host.deleteSucceeds = true;
    if (step.hostAnswer) {
      host.addResults.push_back(*step.hostAnswer);
      host.deleteSucceeds = *step.hostAnswer;
    }
    switch (step.event) {
      case Event::Create:
        // Create must report the scripted answer, or success when nothing is scripted.
        EXPECT_EQ(CreateIcon(), step.hostAnswer.value_or(true));
        break;
      case Event::TaskbarCreated:
        ui::BroadcastMessage(taskbarCreatedMessage, 0, 0);
        break;
      case Event::WorkAreaChanged:
        // A work-area change while the icon is shown re-adds it, as the table's second Add shows.
        ui::BroadcastMessage(msg::kSettingChange, ui::kSettingWorkArea, 0);
        break;
      case Event::OtherSettingChanged:
        // Any setting id other than kSettingWorkArea; the table expects it to add nothing.
        ui::BroadcastMessage(msg::kSettingChange, 0x2A, 0);
        break;
      case Event::Remove:
        // The return value is not checked here; the effect shows in the flags and the delete
        // count.
        trayIcon.RemoveIcon();
        break;
    }
  }
  // Reads the members directly, so CSystemTray must expose them to this test.
  const Flags actual{trayIcon.iconEnabled, trayIcon.iconHidden, trayIcon.iconRemoved, trayIcon.reinstallPending};
  EXPECT_EQ(actual, GetParam().expected);
  EXPECT_EQ(host.Count(ScriptedTrayHost::Op::Add), GetParam().adds);
  EXPECT_EQ(host.Count(ScriptedTrayHost::Op::Delete), GetParam().deletes);
}

// Worked example: in RefusedAddOnWorkAreaChangeSilencesTaskbarCreated the add succeeds, the
// work-area re-add is refused, which leaves the icon hidden and a reinstall pending, and the
// following TaskbarCreated then adds nothing, so the total stays at 2 adds. After a failed Create,
// a work-area change clears pending, but TaskbarCreated leaves it set.
INSTANTIATE_TEST_SUITE_P(
    Table, TrayFlags,
    ::testing::Values(
        FlagCase{"Constructed", {}, {false, true, true, false}, 0, 0},
        FlagCase{"AddSucceeds", {{Event::Create, true}}, {true, false, false, false}, 1, 0},
        FlagCase{"AddFails", {{Event::Create, false}}, {true, true, true, true}, 1, 0},
        FlagCase{"AddFailedSoTaskbarCreatedAddsNothing",
                 {{Event::Create, false}, {Event::TaskbarCreated}},
                 {true, true, true, true},
                 1,
                 0},
        FlagCase{"TaskbarCreatedAddsAgain",
                 {{Event::Create, true}, {Event::TaskbarCreated, true}},
                 {true, false, false, false},
                 2,
                 0},
        FlagCase{"TaskbarCreatedAddRefused",
                 {{Event::Create, true}, {Event::TaskbarCreated, false}},
                 {true, true, false, true},
                 2,
                 0},
        FlagCase{"WorkAreaChangeWhileShownAddsAgain",
                 {{Event::Create, true}, {Event::WorkAreaChanged, true}},
                 {true, false, false, false},
                 2,
                 0},
        FlagCase{"RefusedAddOnWorkAreaChangeSilencesTaskbarCreated",
                 {{Event::Create, true}, {Event::WorkAreaChanged, false}, {Event::TaskbarCreated}},
                 {true, true, false, true},
                 2,
                 0},
        FlagCase{"WorkAreaChangeAfterFailedAddOwesNothing",
                 {{Event::Create, false}, {Event::WorkAreaChanged}},
                 {true, true, true, false},
                 1,
                 0},
        FlagCase{"OtherSettingChangeAddsNothing",
                 {{Event::Create, true}, {Event::OtherSettingChanged}},
                 {true, false, false, false},
                 1,
                 0},
        FlagCase{"Remove", {{Event::Create, true}, {Event::Remove, true}}, {true, true, true, false}, 1, 1},
        FlagCase{"SecondRemoveSendsNothing",
                 {{Event::Create, true}, {Event::Remove, true}, {Event::Remove}},
                 {true, true, true, false},
                 1,
                 1},
        FlagCase{"RemoveAfterFailedAddSendsNothing",
                 {{Event::Create, false}, {Event::Remove}},
                 {true, true, true, false},
                 1,
                 0},
        FlagCase{"RefusedDeleteLeavesTheIconKnown",
                 {{Event::Create, true}, {Event::Remove, false}},
                 {true, false, false, false},
                 1,
                 1},
        FlagCase{"NoAddAfterRemoveOnTaskbarCreated",
                 {{Event::Create, true}, {Event::Remove, true}, {Event::TaskbarCreated}},
                 {true, true, true, true},
                 1,
                 1}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

// Exactly two calls, the first add and the re-add after TaskbarCreated, with no delete between
// them. Both must carry the same owner, id, callback, icon, tip and the Message, Icon and Tip
// fields.
TEST_F(TrayFixture, AddCarriesOwnerIdMessageIconAndTipAndReAddSendsTheSame) {
  ASSERT_TRUE(CreateIcon());
  ui::BroadcastMessage(taskbarCreatedMessage, 0, 0);
  ASSERT_EQ(host.calls.size(), 2u);
  for (const ScriptedTrayHost::Call& call : host.calls) {
    EXPECT_EQ(call.icon.owner, &owner);
    EXPECT_EQ(call.icon.id, kIconId);
    EXPECT_EQ(call.icon.callbackMessage, kCallback);
    EXPECT_EQ(call.icon.icon, 128);
    EXPECT_EQ(call.icon.tip, "Brivanta");
    EXPECT_EQ(call.icon.fields, ui::TrayFields::Message | ui::TrayFields::Icon | ui::TrayFields::Tip);
  }
}

// Leaving the scope runs the destructor, which must send exactly one delete naming the same owner
// and id, after which the host shows no icon.
TEST_F(TrayFixture, DestroyingTheObjectDeletesTheIconOnce) {
  {
    CSystemTray local;
    ASSERT_TRUE(local.Create(&owner, kCallback, "Brivanta", 128, kIconId));
    EXPECT_TRUE(host.Shown());
  }
  EXPECT_FALSE(host.Shown());
  ASSERT_EQ(host.Count(ScriptedTrayHost::Op::Delete), 1);
  EXPECT_EQ(host.calls.back().icon.owner, &owner);
  EXPECT_EQ(host.calls.back().icon.id, kIconId);
}

// With no TrayHost service installed, Create fails and leaves iconEnabled false; RemoveIcon then
// reports success because there is nothing to remove.
TEST(TrayWithoutHost, NoTrayHostMeansNoIconAndNothingToRemove) {
  platform::headless::HeadlessBackend backend;
  platform::ScopedService<ui::Backend> backendSlot{backend};
  ui::Window owner;
  CSystemTray trayIcon;
  EXPECT_FALSE(trayIcon.Create(&owner, kCallback, "Brivanta", 128, kIconId));
  EXPECT_FALSE(trayIcon.iconEnabled);
  EXPECT_TRUE(trayIcon.RemoveIcon());
}

// ---- the tooltip ---------------------------------------------------------------

struct TipCase {
  std::string tip;
  // The length of the tip prefix the host should receive.
  std::size_t keptBytes;
};

class TrayTip : public TrayFixture, public ::testing::WithParamInterface<TipCase> {};

// The tip is cut to at most 127 bytes without splitting a UTF-8 sequence. For example, 125 'a'
// plus the 3-byte € is 128 bytes, so the € is dropped and 125 remain; with 124 'a' the total is
// 127 and the tip fits.
TEST_P(TrayTip, KeepsAtMost127BytesAndWholeCharacters) {
  ASSERT_TRUE(CreateIcon(GetParam().tip));
  ASSERT_NE(host.Icon(), nullptr);
  EXPECT_EQ(host.Icon()->tip, GetParam().tip.substr(0, GetParam().keptBytes));
}

INSTANTIATE_TEST_SUITE_P(Table, TrayTip,
                         ::testing::Values(TipCase{"Brivanta", 8}, TipCase{std::string(127, 'a'), 127},
                                           TipCase{std::string(128, 'a'), 127},
                                           TipCase{std::string(126, 'a') + "\xC3\xA9", 126},        // é over the limit
                                           TipCase{std::string(125, 'a') + "\xC3\xA9", 127},        // é just fits
                                           TipCase{std::string(125, 'a') + "\xE2\x82\xAC", 125},    // € cut
                                           TipCase{std::string(124, 'a') + "\xE2\x82\xAC", 127},    // € fits
                                           TipCase{std::string(124, 'a') + "\xF0\x9F\x93\xB6", 124}));  // 4 bytes cut

// ---- mouse actions on the icon -------------------------------------------------

struct MouseCase {
  const char* name;
  WParam id;
  LParam mouse;
  LResult answer;
  // popups and foreground count what the backend recorded: popup menus shown and windows brought
  // forward.
  std::size_t popups;
  std::size_t foreground;
};

class TrayMouse : public TrayFixture, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(TrayMouse, DefaultReaction) {
  ASSERT_TRUE(CreateIcon());
  EXPECT_EQ(trayIcon.HandleIconNotification(GetParam().id, GetParam().mouse), GetParam().answer);
  EXPECT_EQ(backend.popupMenusShown.size(), GetParam().popups);
  EXPECT_EQ(backend.foreground.size(), GetParam().foreground);
  for (ui::Window* w : backend.foreground) EXPECT_EQ(w, &owner);
}

// Only the low word of lParam selects the action, so 0x7FFF0000 | kRButtonUp still shows the
// popup. A notification for another id is answered 0 with no popup or activation, even for a
// double click.
INSTANTIATE_TEST_SUITE_P(
    Table, TrayMouse,
    ::testing::Values(MouseCase{"RightButtonUpShowsThePopup", kIconId, msg::kRButtonUp, 1, 1, 1},
                      MouseCase{"RightButtonUpByItsLowWord", kIconId, 0x7FFF0000 | msg::kRButtonUp, 1, 1, 1},
                      MouseCase{"DoubleClickBringsTheTargetForward", kIconId, msg::kLButtonDblClk, 1, 0, 1},
                      MouseCase{"LeftButtonDownDoesNothing", kIconId, msg::kLButtonDown, 1, 0, 0},
                      MouseCase{"LeftButtonUpDoesNothing", kIconId, msg::kLButtonUp, 1, 0, 0},
                      MouseCase{"RightButtonDownDoesNothing", kIconId, msg::kRButtonDown, 1, 0, 0},
                      MouseCase{"MoveDoesNothing", kIconId, msg::kMouseMove, 1, 0, 0},
                      MouseCase{"AnotherIconIsAnswered0", kIconId + 1, msg::kRButtonUp, 0, 0, 0},
                      MouseCase{"AnotherIconsDoubleClickIsAnswered0", 0, msg::kLButtonDblClk, 0, 0, 0}),
    [](const ::testing::TestParamInfo<MouseCase>& info) { return std::string(info.param.name); });

// The popup's items are recorded joined by '|' with separators as '-'. The value onPopupMenu
// returns is taken as the chosen command, and it must reach the owner as the low word of a
// kCommand.
TEST_F(TrayFixture, PopupIsTheFirstSubmenuOfMenu129AndItsCommandReachesTheTarget) {
  ASSERT_TRUE(CreateIcon());
  // The cursor position the backend reports while the popup is shown.
  backend.cursor = {900, 700};
  backend.onPopupMenu = [](ui::Menu&) { return 32776u; };
  EXPECT_EQ(trayIcon.HandleIconNotification(kIconId, msg::kRButtonUp), 1);
  ASSERT_EQ(backend.popupMenusShown.size(), 1u);
  EXPECT_EQ(backend.popupMenusShown[0],
            "Run at &Startup|-|Concerned About SAFETY?|All About File Sharing|Download Torrents Anonymously!|"
            "eMusic: 25 Free MP3 Downloads!|Music, Games, Photos|Help|&About|-|&Exit");
  ASSERT_FALSE(owner.received.empty());
  const RecordingWindow::Message& last = owner.received.back();
  EXPECT_EQ(last.message, msg::kCommand);
  EXPECT_EQ(platform::LowWord(last.wParam), 32776u);
}

// PrepareMenu sees the menu before it is shown. Asserting 11 items on both popups shows that the
// menu is loaded from the resource each time rather than reused with the item appended last time,
// so both popups match and both contain the added item.
TEST_F(TrayFixture, EveryPopupStartsFromTheResource) {
  struct MarkingTray : CSystemTray {
    void PrepareMenu(ui::Menu& menu) override {
      ASSERT_EQ(menu.GetMenuItemCount(), 11);  // nothing left over from the last popup
      menu.AppendItem(1, "Added");
    }
  } marking;
  ASSERT_TRUE(marking.Create(&owner, kCallback, "Brivanta", 128, kIconId));
  marking.HandleIconNotification(kIconId, msg::kRButtonUp);
  marking.HandleIconNotification(kIconId, msg::kRButtonUp);
  ASSERT_EQ(backend.popupMenusShown.size(), 2u);
  EXPECT_EQ(backend.popupMenusShown[0], backend.popupMenusShown[1]);
  EXPECT_NE(backend.popupMenusShown[0].find("|Added"), std::string::npos);
}

// Once the owner is gone, there is no target, the notification is answered 0 and no popup is
// shown.
TEST_F(TrayFixture, TargetWindowThatIsGoneAnswers0) {
  ASSERT_TRUE(CreateIcon());
  owner.DestroyWindow();
  EXPECT_EQ(trayIcon.GetTargetWindow(), nullptr);
  EXPECT_EQ(trayIcon.HandleIconNotification(kIconId, msg::kRButtonUp), 0);
  EXPECT_TRUE(backend.popupMenusShown.empty());
}

// ---- hiding into the tray and back ---------------------------------------------

class TrayWindowFixture : public TrayFixture {
 protected:
  // Builds the dialog from the about template with no parent, then creates and shows it, so each
  // hide starts from a visible window.
  TrayWindowFixture() : window(res::AboutDialogTemplate(), nullptr) {
    window.Create();
    Dialog().ShowWindow(true);
  }
  // Valid once window has been created, as the constructor does.
  platform::headless::HeadlessDialogHost& Dialog() { return *backend.DialogHostOf(window); }
  ui::Dialog window;
};

struct AnimationCase {
  const char* name;
  bool force;
  // nullopt means the services cannot read the system animation setting.
  std::optional<bool> setting;
  bool animates;
};

class TrayAnimation : public TrayWindowFixture, public ::testing::WithParamInterface<AnimationCase> {};

TEST_P(TrayAnimation, HideThenShow) {
  services.animationSetting = GetParam().setting;
  const Rect windowRect = window.GetWindowRect();
  // Both rectangles are taken before hiding, so they are the endpoints the two animations must
  // use: window to tray on hide, tray to window on show.
  const Rect trayRect = CSystemTray::GetTrayAreaRect();

  EXPECT_TRUE(CSystemTray::HideToTray(window, GetParam().force));
  EXPECT_FALSE(Dialog().visible);
  std::vector<std::string> hide = {"owner hidden", "hide"};
  if (GetParam().animates) hide.insert(hide.begin(), "animate");
  EXPECT_EQ(services.log, hide);

  services.log.clear();
  CSystemTray::ShowFromTray(window, GetParam().force);
  EXPECT_TRUE(Dialog().visible);
  // "activate hidden" appears because the hide attached the hidden owner; compare
  // ShowWithoutEarlierHideActivatesNoHiddenOwner.
  std::vector<std::string> show = {"owner none", "show", "redraw", "activate hidden", "activate window"};
  if (GetParam().animates) show.insert(show.begin() + 1, "animate");
  EXPECT_EQ(services.log, show);
  ASSERT_EQ(backend.foreground.size(), 1u);
  EXPECT_EQ(backend.foreground[0], &window);

  if (GetParam().animates) {
    ASSERT_EQ(services.animations.size(), 2u);
    EXPECT_EQ(services.animations[0], std::make_pair(windowRect, trayRect));
    EXPECT_EQ(services.animations[1], std::make_pair(trayRect, windowRect));
  } else {
    EXPECT_TRUE(services.animations.empty());
  }
}

// force animates whatever the setting is; without force, an unreadable setting is treated like
// off.
INSTANTIATE_TEST_SUITE_P(Table, TrayAnimation,
                         ::testing::Values(AnimationCase{"SettingOn", false, true, true},
                                           AnimationCase{"SettingOff", false, false, false},
                                           AnimationCase{"SettingUnreadableDoesNotAnimate", false, std::nullopt, false},
                                           AnimationCase{"ForcedWithSettingOff", true, false, true},
                                           AnimationCase{"ForcedWithSettingUnreadable", true, std::nullopt, true}),
                         [](const ::testing::TestParamInfo<AnimationCase>& info) {
                           return std::string(info.param.name);
                         });

// Without an earlier hide there is no hidden owner to activate, so that step is missing from the
// log.
TEST_F(TrayWindowFixture, ShowWithoutEarlierHideActivatesNoHiddenOwner) {
  services.animationSetting = false;
  CSystemTray::ShowFromTray(window, false);
  EXPECT_EQ(services.log, (std::vector<std::string>{"owner none", "show", "redraw", "activate window"}));
}

TEST_F(TrayWindowFixture, WithoutAnOwnerWindowTheWindowStillHides) {
  services.animationSetting = false;
  // Makes creating the owner host fail, so DetachFromTaskbar returns false.
  services.ownerHostFails = true;
  EXPECT_FALSE(CSystemTray::DetachFromTaskbar(window));
  // Hiding still succeeds without the owner; the log holds only "hide", with no "owner hidden"
  // step.
  EXPECT_TRUE(CSystemTray::HideToTray(window, false));
  EXPECT_FALSE(Dialog().visible);
  EXPECT_EQ(services.log, (std::vector<std::string>{"hide"}));
}

// A second detach after showing reuses the same hidden host instead of making a new one.
TEST_F(TrayWindowFixture, TheHiddenOwnerIsMadeOnceAndKept) {
  services.animationSetting = false;
  ASSERT_TRUE(CSystemTray::DetachFromTaskbar(window));
  const ui::WindowHost* first = hiddenOwnerWindow.Host();
  CSystemTray::ShowFromTray(window, false);
  ASSERT_TRUE(CSystemTray::DetachFromTaskbar(window));
  EXPECT_EQ(hiddenOwnerWindow.Host(), first);
}

// Without an icon area from the host, the tray area is a 150 by 30 rectangle at the work area's
// bottom-right corner (1280 - 150 = 1130, 770 - 30 = 740); once the host reports an icon area,
// that area is returned unchanged.
TEST_F(TrayFixture, TrayAreaIsTheIconsPlaceElseTheWorkAreasCorner) {
  services.workArea = Rect{0, 0, 1280, 770};
  EXPECT_EQ(CSystemTray::GetTrayAreaRect(), (Rect{1130, 740, 1280, 770}));
  host.iconArea = Rect{1001, 737, 1023, 767};
  EXPECT_EQ(CSystemTray::GetTrayAreaRect(), (Rect{1001, 737, 1023, 767}));
}

}  // namespace
