#include "app/DruvexApp.h"

#include "app/DruvexDlg.h"
#include "platform/skin.h"

namespace {
CDruvexApp* currentApp = nullptr;
}

CDruvexApp::CDruvexApp() { currentApp = this; }

CDruvexApp::~CDruvexApp() {
  if (currentApp == this) currentApp = nullptr;
}

CDruvexApp* CDruvexApp::Current() { return currentApp; }

bool CDruvexApp::InitInstance() {
  // The toolkit, its controls and its object model are already up (see
  // main); what remains is the skin and the main window.
  skinEngine = std::make_unique<platform::DispatchDriver>();
  skinEngine->CreateDispatch(platform::kSkinProgId);
  skinEngine->InvokeHelper(platform::kSkinInit, {0});
  skinEngine->InvokeHelper(platform::kSkinEnable, {1});
  skinEngine->InvokeHelper(platform::kSkinLoad, {std::string("Skin.skf")});
  skinEngine->InvokeHelper(platform::kSkinApply);

  CDruvexDlg dialog;
  mainWindow = &dialog;
  dialogResult = dialog.DoModal();
  mainWindow = nullptr;
  return false;
}

int CDruvexApp::ExitInstance() { return 0; }
