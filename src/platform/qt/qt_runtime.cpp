#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_paint.h"
#include "platform/services.h"
#include "platform/toolkit.h"

// Resource initialisers live in the global namespace.
static void InitIconResources() { Q_INIT_RESOURCE(brivanta_icons); }

namespace platform {
namespace {

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// Qt ends the process on a display it cannot open; say so in one line and
// leave with status 1 instead of an abort.
void FatalToOneLine(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "brivanta: cannot start the user interface: %s\n", text.toLocal8Bit().constData());
    ::_exit(1);
  }
  if (type == QtCriticalMsg || type == QtWarningMsg) {
    std::fprintf(stderr, "brivanta: %s\n", text.toLocal8Bit().constData());
  }
}

}  // namespace

int RunWithToolkit(int argc, char** argv, const std::function<int()>& body) {
  const char* platformName = std::getenv("QT_QPA_PLATFORM");
  const bool headlessPlatform = platformName != nullptr && (std::string_view(platformName) == "offscreen" ||
                                                            std::string_view(platformName) == "minimal");
  if (!headlessPlatform && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "brivanta: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
    return 1;
  }
  qInstallMessageHandler(FatalToOneLine);
  InitIconResources();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Brivanta");
  QApplication::setApplicationVersion("3.7.0");
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(qt::ProgramIcon());
  qt::QtBackend backend;
  ScopedService<ui::Backend> installed(backend);
  return body();
}

}  // namespace platform
