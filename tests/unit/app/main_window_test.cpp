// The main window's start-up order, its timers and the ways it is hidden
// or ended.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/DruvexApp.h"
#include "dialog_fixture.h"
#include "monitor/local_addresses.h"
#include "platform/headless/memory_registry.h"
#include "platform/headless/recording_shell.h"
#include "platform/module.h"
#include "res/resource_ids.h"

// Start-up steps by their number in the order of the enumeration, for the
// messages of failed comparisons.
void PrintTo(StartupStep step, std::ostream* out) { *out << "step " << static_cast<int>(step); }

namespace {

// Fixture for the main window that adds a helper for reading the visible text of the window in one
// call.
class MainWindowTest : public DialogFixture {
 protected:
  // Reads each scale label, each duration, byte, status and type field, and the interface list
  // into a map keyed by resource id. A test can then compare the whole visible state before and
  // after an action with one equality.
  std::map<int, std::string> AllTexts() {
    std::map<int, std::string> texts;
    for (int id : {res::kDurationField, res::kBytesReceivedField, res::kBytesSentField, res::kStatusField,
                   res::kTypeField, res::kAccelDurationField, res::kTopScaleLabel, res::kMiddleScaleLabel,
                   res::kBottomScaleLabel, res::kInterfaceList})
      texts[id] = Text(id);
    return texts;
  }
};

// What can be seen of the window and its services from outside, as a set
// of short facts; the start-up test compares it before and after each step.
using Facts = std::set<std::string>;

// Dialog that stores the step and a snapshot from look each time the start-up sequence announces a
// step. look must be set before start, because calling an empty std::function throws
// std::bad_function_call.
class FactRecordingDlg : public CDruvexDlg {
 public:
  std::function<Facts()> look;
  std::vector<std::pair<StartupStep, Facts>> seen;  // as each step began

 protected:
  // The snapshot is taken as the step begins, so it shows the work of the earlier steps only. The
  // state after the last step has to be appended by the test itself.
  void OnStartupStep(StartupStep step) override { seen.emplace_back(step, look()); }
};

class StartupTest : public MainWindowTest {
 protected:
  // The look closure captures the fixture and the raw dialog pointer. That pointer stays valid
  // while the fixture owns the unique_ptr returned here.
  std::unique_ptr<CDruvexDlg> MakeDialog() override {
    auto dlg = std::make_unique<FactRecordingDlg>();
    dlg->look = [this, d = dlg.get()] { return Look(*d); };
    return dlg;
  }

  // A fact is added only where the window differs from its untouched state: index 0, no entries,
  // no selection, speed scale 1, an empty top label, no timers. An unchanged window therefore
  // gives an empty set, and each step shows only as strings added or removed.
  Facts Look(CDruvexDlg& d) {
    Facts f;
    platform::headless::HeadlessDialogHost& host = *backend.DialogHostOf(d);
    // The about entry counts only as the last item of the system menu, so an entry placed anywhere
    // else does not show.
    if (platform::ui::Menu* menu = d.GetSystemMenu();
        menu != nullptr && menu->GetMenuItemCount() > 0 &&
        menu->GetMenuItemID(menu->GetMenuItemCount() - 1) == res::kCmdAboutBox)
      f.insert("about entry");
    if (d.networkIndex != 0) f.insert("network " + std::to_string(d.networkIndex));
    if (const int n = host.ComboGetCount(res::kInterfaceList); n > 0) f.insert("entries " + std::to_string(n));
    if (const int sel = host.ComboGetCurSel(res::kInterfaceList); sel >= 0) f.insert("selected " + std::to_string(sel));
    if (d.speedScale != 1) f.insert("speed scale " + std::to_string(d.speedScale));
    if (d.histogram.HasWindow()) f.insert("graph");
    if (host.HasTimer(kSampleTimer)) f.insert("sample timer");
    if (host.HasTimer(kStatusTimer)) f.insert("status timer");
    if (host.HasTimer(kAccelTimeTimer)) f.insert("accelerated time timer");
    if (!host.GetItemText(res::kTopScaleLabel).empty()) f.insert("scale " + host.GetItemText(res::kTopScaleLabel));
    // Each distinct launched file adds one fact. A second launch of the same file adds nothing
    // new.
    for (const auto& call : shell.calls) f.insert("started " + call.file);
    if (host.centered) f.insert("centred");
    if (tray.Shown()) f.insert("tray icon");
    if (backend.ToolTipOf(d.quitButton) != nullptr) f.insert("tips");
    if (localAddressCount != 0) f.insert("addresses " + std::to_string(localAddressCount));
    if (accelerationOn != 0) f.insert("accelerating");
    if (host.GetCheck(res::kAccelerateButton) == 1) f.insert("button checked");
    return f;
  }

  platform::MemoryRegistry registry;
  platform::RecordingShell shell;

 private:
  // These slots route the dialog's registry reads and program launches to the doubles above for
  // the fixture's lifetime. Members are destroyed in reverse order of declaration, so the slots
  // are removed before the doubles they point to.
  platform::ScopedService<platform::Registry> registrySlot_{registry};
  platform::ScopedService<platform::Shell> shellSlot_{shell};
};

// Each step is judged by what it changed: moving a step's work elsewhere,
// or dropping it, changes what that step and its new place are seen to do.
TEST_F(StartupTest, EachStepDoesItsOwnPartInItsOrder) {
  // Network 1 selects the second interface. RunOtherApp makes start-up also launch the client,
  // whose folder is read from the install path below.
  registry.PutDword("SOFTWARE\\Brivanta", "Network", 1);
  registry.PutDword("SOFTWARE\\Brivanta", "RunOtherApp", 1);
  registry.PutString("SOFTWARE\\Quorvel", "Install Path", "/opt/Quorvel");
  // The selected eth1 runs at a tenth of eth0's speed, so its divisor is a tenth of the 6250 that
  // 100 Mb/s gives, which is 625.
  const std::uint32_t eth0 = ipHelper.Add("eth0", 100'000'000);
  const std::uint32_t eth1 = ipHelper.Add("eth1", 10'000'000);
  ipHelper.AddAddress(eth0, 192, 168, 7, 20, 24);
  ipHelper.AddAddress(eth1, 10, 0, 0, 5, 8);
  // Cleared so that the address-list step shows as a change from zero.
  localAddressCount = 0;
  Start();
  // The cast holds because MakeDialog here always builds a FactRecordingDlg.
  auto& dlg = static_cast<FactRecordingDlg&>(*dialog);
  // The marker step is never compared itself. The loop stops one short of the end, so this entry
  // only closes the diff of the last real step.
  dlg.seen.emplace_back(StartupStep{-1}, Look(dlg));  // after the last step

  using S = StartupStep;
  // Each step is paired with the facts it added (+) or removed (-). The steps must appear in
  // exactly this order and number, and StartSockets must change nothing visible.
  const std::vector<std::pair<StartupStep, Facts>> expected = {
      {S::SystemMenu, {"+about entry"}},
      {S::LoadPreferences, {"+network 1"}},
      {S::LoadInterfaceList, {"+entries 2", "+selected 1"}},
      {S::TakeBaseline, {"+speed scale 625"}},  // eth1's 10 Mb/s
      {S::CreateGraph, {"+graph"}},
      {S::SampleTimer, {"+sample timer"}},
      {S::ScaleLabels, {"+scale 1,0%"}},
      {S::StartUpdater, {"+started UpdateApp.exe"}},
      {S::StatusTimer, {"+status timer"}},
      {S::Centre, {"+centred"}},
      {S::CreateTrayIcon, {"+tray icon"}},
      {S::Tooltips, {"+tips"}},
      {S::LaunchClient, {"+started /opt/Quorvel" + std::string(1, platform::PathSeparator()) + "Quorvel.exe"}},
      {S::StartSockets, {}},
      {S::BuildLocalAddressList, {"+addresses 2"}},
      {S::Accelerate, {"+accelerating", "+accelerated time timer"}},
      {S::CheckAccelerateButton, {"+button checked"}},
  };
  std::vector<std::pair<StartupStep, Facts>> changes;
  // Each difference between one snapshot and the next is credited to the step whose snapshot came
  // first. That step is the one whose work ran in between.
  for (std::size_t i = 0; i + 1 < dlg.seen.size(); ++i) {
    const Facts& before = dlg.seen[i].second;
    const Facts& after = dlg.seen[i + 1].second;
    Facts changed;
    for (const std::string& f : after)
      if (!before.contains(f)) changed.insert("+" + f);
    for (const std::string& f : before)
      if (!after.contains(f)) changed.insert("-" + f);
    changes.emplace_back(dlg.seen[i].first, changed);
  }
  EXPECT_EQ(changes, expected);
}

TEST_F(MainWindowTest, StartShowsCommaScaleLabelsAndTheAcceleratedState) {
  Start();
  EXPECT_EQ(Text(res::kTopScaleLabel), "1,0%");
  EXPECT_EQ(Text(res::kMiddleScaleLabel), "0,5%");
  EXPECT_EQ(Text(res::kBottomScaleLabel), "0%");
  EXPECT_EQ(Text(res::kAccelDurationField), " 0 hrs :  0 mins :  0 secs");
  EXPECT_EQ(Host().GetCheck(res::kAccelerateButton), 1);
  EXPECT_EQ(Host().TimerPeriod(kStatusTimer), 1000u);
  EXPECT_EQ(Host().TimerPeriod(kSampleTimer), 500u);
}

// All three usual ways of closing a dialog are ignored. The status timer still running shows that
// shutdown did not begin either.
TEST_F(MainWindowTest, EscapeCloseBoxAndAltF4NeverEndTheDialog) {
  Start();
  Host().PressEscape();
  Host().CloseBox();
  Host().AltF4();
  EXPECT_FALSE(dialog->Ended());
  EXPECT_TRUE(Host().HasTimer(kStatusTimer));
}

// Alt+Q reaches the quit button through the mnemonic of its &Quit caption.
TEST_F(MainWindowTest, QuitStopsStatusAndSampleTimersAndEndsWithCancel) {
  Start();
  Host().Mnemonic('q');  // Alt+Q
  EXPECT_TRUE(dialog->Ended());
  EXPECT_EQ(dialog->Result(), platform::kIdCancel);
  EXPECT_FALSE(Host().HasTimer(kStatusTimer));
  EXPECT_FALSE(Host().HasTimer(kSampleTimer));
}

// Unlike quit, the exit command ends the dialog with 0.
TEST_F(MainWindowTest, ExitCommandStopsTheStatusTimerAndEndsWithZero) {
  Start();
  dialog->SendMessage(platform::msg::kCommand, platform::MakeWParam(res::kCmdExit, 0), 0);
  EXPECT_TRUE(dialog->Ended());
  EXPECT_EQ(dialog->Result(), 0);
  EXPECT_FALSE(Host().HasTimer(kStatusTimer));
}

TEST_F(MainWindowTest, AnUnknownTimerChangesNothing) {
  Start();
  const auto before = AllTexts();
  // Firing a timer id the window does not handle must leave every field, label and the interface
  // list as they were.
  for (unsigned id : {0u, 3u, 19u, 21u, 1000u}) platform::headless::HeadlessBackend::FireTimer(*dialog, id);
  EXPECT_EQ(AllTexts(), before);
}

TEST_F(MainWindowTest, WindowMenuEndsWithTheAboutEntryWhichOpensTheAboutBox) {
  Start();
  platform::ui::Menu* menu = dialog->GetSystemMenu();
  ASSERT_NE(menu, nullptr);
  const int n = menu->GetMenuItemCount();
  ASSERT_GE(n, 2);
  EXPECT_TRUE(menu->ItemAt(n - 2)->separator);
  EXPECT_EQ(menu->ItemAt(n - 1)->text, "&About Brivanta...");
  EXPECT_EQ(menu->GetMenuItemID(n - 1), res::kCmdAboutBox);

  // Both the system menu entry and the about command open the modal about box, once each, and
  // neither ends the window.
  Host().ChooseSystemMenu(res::kCmdAboutBox);
  dialog->SendMessage(platform::msg::kCommand, platform::MakeWParam(res::kCmdAbout, 0), 0);
  EXPECT_EQ(backend.modalDialogsShown, (std::vector<int>{res::kAboutDialog, res::kAboutDialog}));
  EXPECT_FALSE(dialog->Ended());
}

TEST_F(MainWindowTest, ButtonsGetTheirTipsAndKeepTheirCaptions) {
  Start();
  const std::pair<CButtonST*, std::string> cases[] = {
      {&dialog->accelerateButton, "Accelerate Quorvel"},
      {&dialog->quitButton, "Exit"},
      {&dialog->minimizeButton, "Save"},
  };
  // at(1) throws when tool 1 is absent, so a button without its tip fails the test rather than
  // reading garbage.
  for (const auto& [button, tip] : cases) {
    auto* host = backend.ToolTipOf(*button);
    ASSERT_NE(host, nullptr) << tip;
    EXPECT_TRUE(host->active) << tip;
    EXPECT_EQ(host->tools.at(1).text, tip);
  }
  EXPECT_EQ(Text(res::kQuitButton), "&Quit");
  EXPECT_EQ(Text(res::kAccelerateButton), "ACCELLERATE!");
}

TEST(ApplicationTest, SkinCallsAreIssuedInOrderAndAMissingComponentIsHarmless) {
  // Records each invoked id in order and reports success; the arguments are ignored.
  struct Recorder : platform::DispatchComponent {
    std::vector<int>* calls;
    bool Invoke(int id, std::span<const platform::DispatchArg>) override {
      calls->push_back(id);
      return true;
    }
  };
  std::vector<int> calls;
  // The component registration is global. Unregistering it below keeps later tests from reaching a
  // recorder that points at this test's local vector.
  platform::RegisterComponent("SkinCrafter.SCSkin3", [&calls] {
    auto r = std::make_unique<Recorder>();
    r->calls = &calls;
    return r;
  });
  platform::DispatchDriver driver;
  ASSERT_TRUE(driver.CreateDispatch("SkinCrafter.SCSkin3"));
  driver.InvokeHelper(17, {0});
  driver.InvokeHelper(18);
  EXPECT_EQ(calls, (std::vector<int>{17, 18}));
  platform::UnregisterComponent("SkinCrafter.SCSkin3");

  // With nothing registered, creation fails and a later invoke returns false without throwing.
  platform::DispatchDriver missing;
  EXPECT_FALSE(missing.CreateDispatch("SkinCrafter.SCSkin3"));
  EXPECT_FALSE(missing.InvokeHelper(18));
}

}  // namespace
