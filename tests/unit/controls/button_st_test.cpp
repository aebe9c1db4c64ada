// The tooltip button: a double click counts as a second click, and the tip
// keeps the tool's area of its first setting.
#include <gtest/gtest.h>

#include "controls/ButtonST.h"
#include "platform/headless/headless_backend.h"
#include "platform/services.h"

namespace {

using platform::ui::ControlKind;

// One push button with id 5, built once in a function-local static on the first call and shared by
// every dialog.
const platform::ui::DialogTemplate& OneButton() {
  static const platform::ui::DialogTemplate t = [] {
    platform::ui::DialogTemplate d;
    d.id = 900;
    d.box = {0, 0, 100, 60};
    d.items = {{5, ControlKind::PushButton, "&Go", {10, 10, 40, 14}, {}}};
    return d;
  }();
  return t;
}

// Binds control 5 to a CButtonST through DoDataExchange and counts the clicks it reports.
class ButtonDialog : public platform::ui::Dialog {
 public:
  ButtonDialog() : Dialog(OneButton(), nullptr) {}
  void DoDataExchange(platform::ui::DataExchange& dx) override { dx.Control(5, button); }
  int clicks = 0;
  CButtonST button;

 protected:
  // Answers true to every command but counts only clicks from control 5.
  bool OnCommand(unsigned id, unsigned code) override {
    if (id == 5 && code == platform::notify::kClicked) ++clicks;
    return true;
  }
};

class ButtonSTTest : public ::testing::Test {
 protected:
  // backend and slot_ are declared before dialog, so the backend is installed before Create runs.
  ButtonSTTest() : slot_(backend) { dialog.Create(); }
  platform::headless::HeadlessDialogHost& Host() { return *backend.DialogHostOf(dialog); }

  platform::headless::HeadlessBackend backend;
  platform::ScopedService<platform::ui::Backend> slot_;
  ButtonDialog dialog;
};

TEST_F(ButtonSTTest, DoubleClickGivesTwoClicks) {
  // One double click must yield two clicked notifications.
  Host().DoubleClick(5);
  EXPECT_EQ(dialog.clicks, 2);
}

TEST_F(ButtonSTTest, FirstMessageMakesASilentTipWithWrapping) {
  // The first mouse message creates the tip: inactive, 400 wide, with no tools, and relays that
  // message to it.
  Host().SendMouse(5, platform::msg::kMouseMove);
  auto* tip = backend.ToolTipOf(dialog.button);
  ASSERT_NE(tip, nullptr);
  EXPECT_FALSE(tip->active);
  EXPECT_EQ(tip->maxWidth, 400);
  EXPECT_EQ(tip->GetToolCount(), 0);
  EXPECT_EQ(tip->relayed, (std::vector<unsigned>{platform::msg::kMouseMove}));
}

TEST_F(ButtonSTTest, SecondTipChangesOnlyTheText) {
  dialog.button.SetTipText("first", true);
  auto* tip = backend.ToolTipOf(dialog.button);
  ASSERT_NE(tip, nullptr);
  // The tool with id 1 takes the button's client rectangle on the first setting; later settings
  // keep it.
  const platform::Rect firstArea = tip->tools.at(1).area;
  EXPECT_EQ(firstArea, dialog.button.GetClientRect());

  dialog.button.SetTipText("second", false);
  EXPECT_EQ(tip->GetToolCount(), 1);
  EXPECT_EQ(tip->tools.at(1).text, "second");
  EXPECT_EQ(tip->tools.at(1).area, firstArea);
  EXPECT_FALSE(tip->active);  // stored, but silent
}

TEST_F(ButtonSTTest, NullTextIsIgnored) {
  // Null text creates no tip at all.
  dialog.button.SetTipText(nullptr, true);
  EXPECT_EQ(backend.ToolTipOf(dialog.button), nullptr);
}

TEST(ButtonSTDetachedTest, TipOnAnUnattachedButtonIsCreatedButHarmless) {
  platform::headless::HeadlessBackend backend;
  platform::ScopedService<platform::ui::Backend> slot(backend);
  CButtonST button;
  // With no window behind the button, the tip's tool gets an empty rectangle.
  button.SetTipText("never shown", true);
  auto* tip = backend.ToolTipOf(button);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->tools.at(1).area, platform::Rect{});
}

}  // namespace
