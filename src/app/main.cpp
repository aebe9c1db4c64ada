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
  std::unique_ptr<platform::IpHelper> ipHelper = platform::MakeLinuxIpHelper();
  std::unique_ptr<platform::Inet> inet = platform::MakeLinuxInet();
  std::unique_ptr<platform::Registry> registry = platform::MakeLinuxRegistry();
  std::unique_ptr<platform::Shell> shell = platform::MakeLinuxShell();
  std::unique_ptr<platform::ui::TrayHost> trayHost = platform::ui::MakeQtTrayHost();
  std::unique_ptr<platform::ui::WindowServices> windowServices = platform::ui::MakeQtWindowServices();
  std::unique_ptr<platform::RawSocketFactory> rawSockets = platform::MakeLinuxRawSocketFactory();

  LinuxServices() {
    platform::Install(ipHelper.get());
    platform::Install(inet.get());
    platform::Install(registry.get());
    platform::Install(shell.get());
    platform::Install(trayHost.get());
    platform::Install(windowServices.get());
    platform::Install(rawSockets.get());
  }
  ~LinuxServices() {
    platform::Install<platform::IpHelper>(nullptr);
    platform::Install<platform::Inet>(nullptr);
    platform::Install<platform::Registry>(nullptr);
    platform::Install<platform::Shell>(nullptr);
    platform::Install<platform::ui::TrayHost>(nullptr);
    platform::Install<platform::ui::WindowServices>(nullptr);
    platform::Install<platform::RawSocketFactory>(nullptr);
  }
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
