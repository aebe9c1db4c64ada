// The main window's start-up order, its timers and the ways it is hidden
// or ended.
#include <map>
#include <vector>

#include "app/DruvexApp.h"
#include "dialog_fixture.h"
#include "res/resource_ids.h"

namespace {

class RecordingDlg : public CDruvexDlg {
 public:
  std::vector<StartupStep> steps;

 protected:
  void OnStartupStep(StartupStep step) override { steps.push_back(step); }
};

class MainWindowTest : public DialogFixture {
 protected:
  std::unique_ptr<CDruvexDlg> MakeDialog() override { return std::make_unique<RecordingDlg>(); }
  RecordingDlg& Recorded() { return static_cast<RecordingDlg&>(*dialog); }

  std::map<int, std::string> AllTexts() {
    std::map<int, std::string> texts;
    for (int id : {res::kDurationField, res::kBytesReceivedField, res::kBytesSentField, res::kStatusField,
                   res::kTypeField, res::kAccelDurationField, res::kTopScaleLabel, res::kMiddleScaleLabel,
                   res::kBottomScaleLabel, res::kInterfaceList})
      texts[id] = Text(id);
    return texts;
  }
};

TEST_F(MainWindowTest, InitialisationRunsEveryStepInItsOrder) {
  Start();
  const std::vector<StartupStep> expected = {
      StartupStep::SystemMenu,     StartupStep::LoadPreferences, StartupStep::LoadInterfaceList,
      StartupStep::TakeBaseline,   StartupStep::CreateGraph,     StartupStep::SampleTimer,
      StartupStep::ScaleLabels,    StartupStep::StartUpdater,    StartupStep::StatusTimer,
      StartupStep::Centre,         StartupStep::CreateTrayIcon,  StartupStep::Tooltips,
      StartupStep::LaunchClient,   StartupStep::StartSockets,    StartupStep::BuildLocalAddressList,
      StartupStep::Accelerate,     StartupStep::CheckAccelerateButton,
  };
  EXPECT_EQ(Recorded().steps, expected);
  EXPECT_TRUE(Host().centered);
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

TEST_F(MainWindowTest, EscapeCloseBoxAndAltF4NeverEndTheDialog) {
  Start();
  Host().PressEscape();
  Host().CloseBox();
  Host().AltF4();
  EXPECT_FALSE(dialog->Ended());
  EXPECT_TRUE(Host().HasTimer(kStatusTimer));
}

TEST_F(MainWindowTest, QuitStopsStatusAndSampleTimersAndEndsWithCancel) {
  Start();
  Host().Mnemonic('q');  // Alt+Q
  EXPECT_TRUE(dialog->Ended());
  EXPECT_EQ(dialog->Result(), platform::kIdCancel);
  EXPECT_FALSE(Host().HasTimer(kStatusTimer));
  EXPECT_FALSE(Host().HasTimer(kSampleTimer));
}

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
  struct Recorder : platform::DispatchComponent {
    std::vector<int>* calls;
    bool Invoke(int id, std::span<const platform::DispatchArg>) override {
      calls->push_back(id);
      return true;
    }
  };
  std::vector<int> calls;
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

  platform::DispatchDriver missing;
  EXPECT_FALSE(missing.CreateDispatch("SkinCrafter.SCSkin3"));
  EXPECT_FALSE(missing.InvokeHelper(18));
}

}  // namespace
