// The application: configures the skin component and runs the main window
// as the program's one modal dialog.
#pragma once
#include <memory>

#include "platform/dispatch.h"
#include "platform/window.h"

class CDruvexApp {
 public:
  CDruvexApp();
  virtual ~CDruvexApp();
  CDruvexApp(const CDruvexApp&) = delete;
  CDruvexApp& operator=(const CDruvexApp&) = delete;

  // Runs the whole program; always false (the process ends after the dialog).
  virtual bool InitInstance();
  virtual int ExitInstance();

  // The application object of the process, null before one exists.
  static CDruvexApp* Current();

  std::unique_ptr<platform::DispatchDriver> skinEngine;
  // The main dialog while it runs.
  platform::ui::Window* mainWindow = nullptr;
  int dialogResult = -1;
};
