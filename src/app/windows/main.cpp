// The process on Windows: the same order as on Linux (the application
// object, the settings file's object, then the toolkit and the services),
// over the Win32 services. The skin is the COM component of its program id,
// when one is registered on the machine.
#include <memory>
#include <string>
#include <vector>

#include "acceleration/AccelerationPeriods.h"
#include "app/DruvexApp.h"
#include "platform/services.h"
#include "platform/skin.h"
#include "platform/toolkit.h"
#include "platform/tray.h"
#include "platform/win32/win32_services.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_ui.h"
#include "settings/Settings.h"

CDruvexApp theApp;
CSettings theSettings;

// A test build names a library that does not exist, to show the program
// without its interface service.
#ifndef BRV_IPHELPER_LIBRARY
#define BRV_IPHELPER_LIBRARY platform::win32::kIpHelperLibrary
#endif

namespace {

// The machine's services, chosen once. A missing interface service is not
// installed: the interface list then reports it and ends the program.
struct Win32Services {
  platform::OwnedService<platform::IpHelper> ipHelper{platform::win32::MakeWin32IpHelper(BRV_IPHELPER_LIBRARY)};
  platform::OwnedService<platform::Inet> inet{platform::win32::MakeWin32Inet()};
  platform::OwnedService<platform::Registry> registry{platform::win32::MakeWin32Registry()};
  platform::OwnedService<platform::Shell> shell{platform::win32::MakeWin32Shell()};
  platform::OwnedService<platform::ui::TrayHost> trayHost{platform::ui::MakeWin32TrayHost()};
  platform::OwnedService<platform::ui::WindowServices> windowServices{platform::ui::MakeWin32WindowServices()};
  platform::OwnedService<platform::RawSocketFactory> rawSockets{platform::win32::MakeWin32RawSocketFactory()};
};

}  // namespace

int wmain(int argc, wchar_t** wargv) {
  // The arguments in the program's text form (UTF-8).
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(platform::win32::Narrow(wargv[i]));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  return platform::RunWithToolkit(argc, argv.data(), [] {
    Win32Services services;
    platform::win32::RegisterComComponent(platform::kSkinProgId);
    theApp.InitInstance();
    // A capture worker still running is stopped and joined before the
    // services it uses go away.
    EndAccelerationAtExit();
    return theApp.ExitInstance();
  });
}
