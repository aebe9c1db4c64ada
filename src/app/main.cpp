// The process: the application object, then the settings file's object
// (loaded before the application runs, saved after it has run and before
// the application object goes), then the toolkit and the platform services.
#include <memory>

#include "acceleration/AccelerationPeriods.h"
#include "app/DruvexApp.h"
#include "platform/inet.h"
#include "platform/iphelper.h"
#include "platform/rawsocket.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/shell.h"
#include "platform/skin.h"
#include "platform/toolkit.h"
#include "platform/tray.h"
#include "settings/Settings.h"

CDruvexApp theApp;
CSettings theSettings;

namespace {

// The machine's services, chosen once. A missing interface service is not
// installed: the interface list then reports it and ends the program.
struct LinuxServices {
  platform::OwnedService<platform::IpHelper> ipHelper{platform::MakeLinuxIpHelper()};
  platform::OwnedService<platform::Inet> inet{platform::MakeLinuxInet()};
  platform::OwnedService<platform::Registry> registry{platform::MakeLinuxRegistry()};
  platform::OwnedService<platform::Shell> shell{platform::MakeLinuxShell()};
  platform::OwnedService<platform::ui::TrayHost> trayHost{platform::ui::MakeQtTrayHost()};
  platform::OwnedService<platform::ui::WindowServices> windowServices{platform::ui::MakeQtWindowServices()};
  platform::OwnedService<platform::RawSocketFactory> rawSockets{platform::MakeLinuxRawSocketFactory()};
};

}  // namespace

int main(int argc, char** argv) {
  return platform::RunWithToolkit(argc, argv, [] {
    LinuxServices services;
    platform::RegisterSkinComponent();
    theApp.InitInstance();
    // A capture worker still running is stopped and joined before the
    // services it uses go away.
    EndAccelerationAtExit();
    return theApp.ExitInstance();
  });
}
