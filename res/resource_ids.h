// Numbers of the program's resources, controls and commands.
#pragma once

namespace res {

// The values of this group and of the control group below are all different from one another, so
// none of them names two resources.
inline constexpr int kAboutDialog = 100;
inline constexpr int kAboutBoxString = 101;
inline constexpr int kMainDialog = 102;
inline constexpr int kMainIcon = 128;
inline constexpr int kTrayMenu = 129;

// Controls of the main window.
inline constexpr int kAccelerateButton = 1001;
inline constexpr int kMinimizeButton = 2;
inline constexpr int kQuitButton = 1007;
inline constexpr int kDurationField = 1009;
inline constexpr int kBytesReceivedField = 1011;
inline constexpr int kBytesSentField = 1012;
inline constexpr int kStatusField = 1015;
inline constexpr int kTypeField = 1016;
inline constexpr int kTypeLabel = 1017;
inline constexpr int kAccelDurationField = 1022;
inline constexpr int kGraphPlaceholder = 1024;
inline constexpr int kTopScaleLabel = 1025;
inline constexpr int kBottomScaleLabel = 1026;
inline constexpr int kMiddleScaleLabel = 1027;
// The interface benchmark selects its row by passing this id to SelectComboItem, after searching
// the list for the item that starts with " brvsel ".
inline constexpr int kInterfaceList = 1006;
inline constexpr int kGraph = 1000;

// Commands.
inline constexpr unsigned kCmdAboutBox = 0x10;  // entry of the window's own menu
inline constexpr unsigned kCmdAbout = 32776;
inline constexpr unsigned kCmdRunAtStartup = 32781;
inline constexpr unsigned kCmdExit = 32786;
// This command and the five after it each have a page in res::kWebPages, so WebPageFor returns
// null only for kCmdAbout, kCmdRunAtStartup and kCmdExit.
inline constexpr unsigned kCmdSafety = 32792;
inline constexpr unsigned kCmdHelp = 32793;
inline constexpr unsigned kCmdFileSharing = 32794;
inline constexpr unsigned kCmdTorrents = 32795;
inline constexpr unsigned kCmdMusicOffer = 32796;
inline constexpr unsigned kCmdMusicGames = 32797;

inline constexpr const char* kProductName = "Brivanta";
inline constexpr const char* kClientName = "Quorvel";
inline constexpr const char* kVersion = "3.7.0";

}  // namespace res
