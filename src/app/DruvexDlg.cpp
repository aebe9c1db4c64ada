/*
 * The main window's own handlers: commands dispatched through a static table, update handlers
 * through a second one, the start-up sequence, timers, system menu, minimised painting and the
 * window procedure. OnInitDialog reports each step through OnStartupStep before running it, and
 * returns early if loading the interface list has already ended the dialog. It finishes by turning
 * acceleration on and checking the accelerate button to match.
 */
#include "app/DruvexDlg.h"

#include <cstdio>

#include "app/AboutDlg.h"
#include "res/resources.h"

using platform::LParam;
using platform::LResult;
using platform::WParam;
namespace msg = platform::msg;
namespace notify = platform::notify;

namespace {

// What each command of the window does. Commands arrive from the buttons,
// the tray menu and the keyboard; one table keeps them all in view.
struct CommandEntry {
  unsigned id;
  unsigned code;
  // One shared signature lets member handlers, wrapped by Call, and OpenPage sit in the same
  // table.
  void (*handler)(CDruvexDlg&, unsigned id);
};

// Adapts a member function that takes no arguments to the table's signature and drops the id.
template <void (CDruvexDlg::*Handler)()>
void Call(CDruvexDlg& dlg, unsigned /*id*/) {
  (dlg.*Handler)();
}

// The id is passed through, so one function serves every web-page command.
void OpenPage(CDruvexDlg& dlg, unsigned id) { dlg.OpenWebPage(id); }

// The first entry matching both id and notification code wins. Cancel is mapped to OnMinimize, so
// it minimises instead of closing, and the interface list reacts only to a selection change.
constexpr CommandEntry kCommandTable[] = {
    {platform::kIdCancel, notify::kClicked, &Call<&CDruvexDlg::OnMinimize>},
    {res::kCmdAbout, notify::kClicked, &Call<&CDruvexDlg::OnAbout>},
    {res::kCmdRunAtStartup, notify::kClicked, &Call<&CDruvexDlg::OnRunAtStartup>},
    {res::kCmdExit, notify::kClicked, &Call<&CDruvexDlg::OnExit>},
    {res::kAccelerateButton, notify::kClicked, &Call<&CDruvexDlg::OnAccelerate>},
    {res::kQuitButton, notify::kClicked, &Call<&CDruvexDlg::OnQuit>},
    {res::kCmdSafety, notify::kClicked, &OpenPage},
    {res::kCmdHelp, notify::kClicked, &OpenPage},
    {res::kCmdFileSharing, notify::kClicked, &OpenPage},
    {res::kCmdTorrents, notify::kClicked, &OpenPage},
    {res::kCmdMusicOffer, notify::kClicked, &OpenPage},
    {res::kCmdMusicGames, notify::kClicked, &OpenPage},
    {res::kInterfaceList, notify::kSelChange, &Call<&CDruvexDlg::OnInterfaceChanged>},
};

struct UpdateEntry {
  unsigned id;
  void (CDruvexDlg::*handler)(platform::ui::CmdUI&);
};

// Only Run at Startup has an update handler; every other command gets false from UpdateCommandUI.
constexpr UpdateEntry kUpdateTable[] = {
    {res::kCmdRunAtStartup, &CDruvexDlg::OnUpdateRunAtStartup},
};

}  // namespace

CDruvexDlg::CDruvexDlg(platform::ui::Window* parent)
    : Dialog(res::MainDialogTemplate(), parent), mainIcon(res::kMainIcon) {}

CDruvexDlg::~CDruvexDlg() = default;

void CDruvexDlg::DoDataExchange(platform::ui::DataExchange& dx) {
  Dialog::DoDataExchange(dx);
  dx.Control(res::kMinimizeButton, minimizeButton);
  dx.Control(res::kAccelerateButton, accelerateButton);
  dx.Control(res::kQuitButton, quitButton);
  dx.Text(res::kBytesReceivedField, bytesReceivedText);
  dx.Text(res::kBytesSentField, bytesSentText);
  dx.Text(res::kDurationField, durationText);
  dx.Text(res::kStatusField, statusText);
  dx.Text(res::kTypeField, connectionTypeText);
  dx.Text(res::kAccelDurationField, accelDurationText);
  dx.Text(res::kTopScaleLabel, topLabelText);
  dx.Text(res::kMiddleScaleLabel, middleLabelText);
  dx.Text(res::kBottomScaleLabel, bottomLabelText);
  dx.Control(res::kInterfaceList, interfaceList);
}

bool CDruvexDlg::OnInitDialog() {
  Dialog::OnInitDialog();

  OnStartupStep(StartupStep::SystemMenu);
  AddAboutEntry();

  OnStartupStep(StartupStep::LoadPreferences);
  LoadPreferences();

  OnStartupStep(StartupStep::LoadInterfaceList);
  LoadInterfaceList();
  // Without the interface service the dialog has already been ended; the
  // steps below would only touch what is missing.
  if (Ended()) return true;

  OnStartupStep(StartupStep::TakeBaseline);
  TakeBaseline();

  OnStartupStep(StartupStep::CreateGraph);
  CreateGraph();

  OnStartupStep(StartupStep::SampleTimer);
  SetTimer(kSampleTimer, 500);

  OnStartupStep(StartupStep::ScaleLabels);
  // The labels use a decimal comma; UpdateData(false) writes them to their fields.
  topLabelText = "1,0%";
  middleLabelText = "0,5%";
  bottomLabelText = "0%";
  UpdateData(false);

  OnStartupStep(StartupStep::StartUpdater);
  StartUpdater();

  OnStartupStep(StartupStep::StatusTimer);
  SetTimer(kStatusTimer, 1000);

  OnStartupStep(StartupStep::Centre);
  CenterWindow();

  OnStartupStep(StartupStep::CreateTrayIcon);
  CreateTrayIcon();

  OnStartupStep(StartupStep::Tooltips);
  SetButtonTips();

  OnStartupStep(StartupStep::LaunchClient);
  LoadRunOtherApp();
  // LoadRunOtherApp must run first, since it sets runOtherApp.
  if (runOtherApp) LaunchClient();

  OnStartupStep(StartupStep::StartSockets);
  StartSockets();

  OnStartupStep(StartupStep::BuildLocalAddressList);
  // The count may be zero; OpenRawSocket later raises it to at least 1.
  localAddressCount = BuildLocalAddressList(localAddresses, kLocalAddressCapacity);

  OnStartupStep(StartupStep::Accelerate);
  // The mode flag starts at 0, so this call switches acceleration on; the next line checks the
  // button to show it.
  OnAccelerate();

  OnStartupStep(StartupStep::CheckAccelerateButton);
  accelerateButton.SetCheck(1);
  return true;
}

// Adds nothing when there is no system menu or the string is empty.
void CDruvexDlg::AddAboutEntry() {
  platform::ui::Menu* systemMenu = GetSystemMenu();
  if (systemMenu == nullptr) return;
  std::string aboutText = res::LoadString(res::kAboutBoxString);
  if (aboutText.empty()) return;
  systemMenu->AppendSeparator();
  systemMenu->AppendItem(res::kCmdAboutBox, std::move(aboutText));
}

void CDruvexDlg::SetButtonTips() {
  char accelerateTip[64];
  // snprintf truncates the tip to 63 characters plus the terminator.
  std::snprintf(accelerateTip, sizeof accelerateTip, "Accelerate %s", res::kClientName);
  accelerateButton.SetTipText(accelerateTip, true);
  quitButton.SetTipText("Exit", true);
  minimizeButton.SetTipText("Save", true);
}

void CDruvexDlg::OnTimer(unsigned id) {
  // Unknown timer ids are ignored.
  switch (id) {
    case kStatusTimer:
      UpdateStatus();
      break;
    case kAccelTimeTimer:
      TickAccelTime();
      break;
    case kSampleTimer:
      SampleThroughput();
      break;
    default:
      break;
  }
}

void CDruvexDlg::OnSysCommand(unsigned id, LParam lParam) {
  // The low four bits are masked off before comparing, e.g. 0x0013 becomes 0x0010, so kCmdAboutBox
  // only matches if its own low four bits are clear.
  if ((id & 0xFFF0u) == res::kCmdAboutBox) {
    CAboutDlg about;
    about.DoModal();
  } else {
    Dialog::OnSysCommand(id, lParam);
  }
}

void CDruvexDlg::OnPaint(platform::ui::PaintContext& dc) {
  // Only a minimised window is painted here.
  if (!IsIconic()) return;
  SendMessage(msg::kIconEraseBackground, 0, 0);
  const platform::Point icon = Host()->IconSize();
  const platform::Rect client = GetClientRect();
  // The icon is centred with rounding up: for a client width of 33 and an icon width of 16, x is
  // (33 - 16 + 1) / 2 = 9.
  dc.DrawIcon(platform::Point{(client.Width() - icon.x + 1) / 2, (client.Height() - icon.y + 1) / 2});
}

void CDruvexDlg::OnAbout() {
  CAboutDlg about;
  about.DoModal();
}

// Stops the status and sample timers before cancelling, while OnExit stops only the status timer
// and ends with result 0.
void CDruvexDlg::OnQuit() {
  KillTimer(kStatusTimer);
  KillTimer(kSampleTimer);
  OnCancel();
}

void CDruvexDlg::OnExit() {
  KillTimer(kStatusTimer);
  EndDialog(0);
}

// A linear scan; true means handled, and false leaves the command to the caller.
bool CDruvexDlg::OnCommand(unsigned id, unsigned code) {
  for (const CommandEntry& entry : kCommandTable) {
    if (entry.id == id && entry.code == code) {
      entry.handler(*this, id);
      return true;
    }
  }
  // Esc, the close box and Alt+F4 all arrive as command 2 and are handled
  // above; nothing falls through to the dialog's own cancel.
  return false;
}

bool CDruvexDlg::UpdateCommandUI(platform::ui::CmdUI& cmdUI) {
  for (const UpdateEntry& entry : kUpdateTable) {
    if (entry.id == cmdUI.id) {
      (this->*entry.handler)(cmdUI);
      return true;
    }
  }
  return false;
}

LResult CDruvexDlg::WindowProc(unsigned message, WParam wParam, LParam lParam) {
  // Tray notifications go straight to the tray handler.
  if (message == WM_TRAYNOTIFY) return OnTrayIconNotify(wParam, lParam);
  if (message == msg::kInitMenuPopup) {
    auto* popup = reinterpret_cast<platform::ui::Menu*>(wParam);
    // wParam carries the popup menu, the low word of lParam its index, and a nonzero high word
    // marks the system menu. A null popup is ignored but still returns 0 without reaching Dialog.
    if (popup != nullptr) OnInitMenuPopup(*popup, platform::LowWord(lParam), platform::HighWord(lParam) != 0);
    return 0;
  }
  return Dialog::WindowProc(message, wParam, lParam);
}
