// The main window: every control, the tray icon, the graph, all timers and
// the interface table. Each subsystem adds its handlers in a source file of
// its own folder (named beside each group below).
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "controls/ButtonST.h"
#include "controls/HistogramCtrl.h"
#include "controls/SystemTray.h"
#include "monitor/local_addresses.h"
#include "platform/dialog.h"
#include "platform/iphelper.h"
#include "platform/menu.h"

// The tray icon's callback message and the icon's id.
inline constexpr unsigned WM_TRAYNOTIFY = platform::msg::kApp + 10;
inline constexpr unsigned kTrayIconId = 129;

// Timers of the main window.
inline constexpr unsigned kStatusTimer = 1;        // 1000 ms: status, counters, running time
inline constexpr unsigned kAccelTimeTimer = 2;     // 1000 ms while accelerating: accelerated time
inline constexpr unsigned kSampleTimer = 20;       // 500 ms while accelerating: one throughput sample

// The steps of the window's initialisation, in their order; a test can
// watch them through OnStartupStep.
enum class StartupStep {
  SystemMenu,
  LoadPreferences,
  LoadInterfaceList,
  TakeBaseline,
  CreateGraph,
  SampleTimer,
  ScaleLabels,
  StartUpdater,
  StatusTimer,
  Centre,
  CreateTrayIcon,
  Tooltips,
  LaunchClient,
  StartSockets,
  BuildLocalAddressList,
  Accelerate,
  CheckAccelerateButton,
};

class CDruvexDlg : public platform::ui::Dialog {
 public:
  explicit CDruvexDlg(platform::ui::Window* parent = nullptr);
  ~CDruvexDlg() override;

  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  void OnPaint(platform::ui::PaintContext& dc) override;
  platform::LResult WindowProc(unsigned message, platform::WParam wParam, platform::LParam lParam) override;

  // ---- main window (app/DruvexDlg.cpp) ----
  void OnTimer(unsigned id) override;
  void OnSysCommand(unsigned id, platform::LParam lParam) override;
  int OnQueryDragIcon() const { return mainIcon; }
  void OnEraseBkgnd() {}
  void OnAbout();
  void OnQuit();
  void OnExit();
  // A logout or a termination signal ends the program as Quit does.
  void OnEndSession() override { OnQuit(); }

  // ---- interface table and selection (monitor/interface_list.cpp) ----
  void LoadInterfaceList();
  // The periodic readings take the counters only; the speed then stays as
  // the last whole reading found it.
  enum class RowReading { Whole, CountersOnly };
  platform::IfRow ReadSelectedRow(RowReading reading = RowReading::Whole);
  // Whether an entry is selected whose row can be read; without one the
  // readers show empty counters.
  bool HasSelectedRow() const;
  void OnInterfaceChanged();
  static std::uint32_t SpeedScaleFor(std::uint32_t speed);
  static int BuildLocalAddressList(std::span<LocalAddressEntry> entries, int capacity);

  // ---- status and counters (monitor/status.cpp) ----
  void UpdateStatus();
  void TickElapsedTime();
  void TickAccelTime();

  // ---- throughput sampler (monitor/sampler.cpp) ----
  void TakeBaseline();
  void CreateGraph();
  static int ScaleLevelFor(int value);
  void SampleThroughput();
  void SetScaleLabels();

  // ---- acceleration (acceleration/accelerate.cpp) ----
  void OnAccelerate();
  void OpenRawSocket();

  // ---- registry preferences (shell/preferences.cpp) ----
  void LoadPreferences();
  void LoadRunOtherApp();
  void SavePreferences();
  void WriteNetworkPreference();

  // ---- start with the session (shell/run_at_startup.cpp) ----
  void OnRunAtStartup();
  void OnUpdateRunAtStartup(platform::ui::CmdUI& cmdUI);

  // ---- client, updater, web pages (shell/launcher.cpp) ----
  void LaunchClient();
  void StartUpdater();
  void OpenWebPage(unsigned commandId);

  // ---- tray menu and restore (shell/tray_menu.cpp) ----
  void CreateTrayIcon();
  platform::LResult OnTrayIconNotify(platform::WParam wParam, platform::LParam lParam);
  void OnMinimize();
  virtual void OnInitMenuPopup(platform::ui::Menu& popup, unsigned index, bool sysMenu);
  // Routes a command's update to its update handler; false when it has none.
  bool UpdateCommandUI(platform::ui::CmdUI& cmdUI);

  // ---- data members, in declaration order ----
  int mainIcon;
  bool runAtStartup = false;
  CSystemTray trayIcon;
  CButtonST quitButton;
  CButtonST minimizeButton;
  CButtonST accelerateButton;
  std::string interfaceItemText;
  std::string bytesReceivedText;
  std::string bytesSentText;
  std::string durationText;
  std::string statusText;
  std::string connectionTypeText;
  bool runOtherApp = false;
  std::string checkPeriodNumText;
  std::string accelerateNText;
  std::string accelDurationText = " 0 hrs :  0 mins :  0 secs";
  std::int32_t accelSeconds = 0;
  std::int32_t accelMinutes = 0;
  std::int32_t accelHours = 0;
  std::int32_t elapsedHours = 0;
  std::int32_t elapsedMinutes = 0;
  std::int32_t elapsedSeconds = 0;
  // The interface table; ifTableLoaded is false when it could not be read.
  std::vector<platform::IfRow> ifTable;
  bool ifTableLoaded = false;
  std::uint32_t ifTableSize = 0;  // rows read into ifTable at start-up
  std::uint32_t lastOutOctets = 0;
  std::uint32_t lastInOctets = 0;
  CHistogramCtrl histogram;
  std::int32_t inSample = 0;
  std::int32_t outSample = 0;
  std::int32_t peakHoldTicks = 0;
  std::int32_t scaleLevel = 10;
  std::string topLabelText;
  std::string middleLabelText;
  std::string bottomLabelText;
  std::uint32_t speedScale = 1;
  std::array<std::int32_t, 106> levelHistory{};
  std::int32_t historyIndex = 0;
  std::int32_t networkIndex = 0;
  platform::ui::ComboBox interfaceList;
  // List entry -> row of ifTable, and the interface index that entry stands for.
  std::vector<std::int32_t> rowOfEntry;
  std::vector<std::uint32_t> interfaceOfEntry;

 protected:
  bool OnCommand(unsigned id, unsigned code) override;
  // Called as each initialisation step begins.
  virtual void OnStartupStep(StartupStep /*step*/) {}

 private:
  void AddAboutEntry();
  void SetButtonTips();
  void StartSockets() {}  // sockets need no start-up on this platform
};
