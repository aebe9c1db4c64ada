#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <xcb/xcb.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// While the toolkit starts, its complaints are held back: when it gives up
// (no display it can open) the user gets one line naming the last problem before it gave up
// and status 1 instead of an abort and a page of advice.
bool starting = true;
std::string lastProblem;

void OneLineMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  const std::string line = text.section('\n', 0, 0).trimmed().toStdString();
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "brivanta: cannot start the user interface: %s\n",
                 (lastProblem.empty() ? line : lastProblem).c_str());
    ::_exit(1);
  }
  if (starting) {
    if (!line.empty() && type != QtDebugMsg && type != QtInfoMsg) lastProblem = line;
    return;
  }
  if (type == QtCriticalMsg || type == QtWarningMsg) std::fprintf(stderr, "brivanta: %s\n", line.c_str());
}

// A repaint of the graph is about a hundred kilobytes of pixels. A local
// socket only counts as writable while less than a quarter of its send
// buffer is in flight, so with the default buffer the toolkit's flush after
// each repaint sleeps until the X server has read the picture: one more
// wake-up per repaint. A buffer of 1 MiB (or the most the system allows
// without privileges) lets the flush go through at once.
void WidenDisplaySendBuffer(QApplication& app) {
  auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  const int fd = xcb_get_file_descriptor(x11->connection());
  constexpr int kSendBuffer = 1 << 20;
  if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
}

// SIGTERM (logout, `systemctl --user stop`), SIGINT (Ctrl+C) and SIGHUP
// (the terminal went away) end the program normally, as Quit does, so the
// captures end and the settings are saved. The handler only writes the
// signal's number to a pipe; the UI thread reads it and ends the dialogs.
// A second signal while that goes on ends the process at once, the way the
// signal would by default. The handlers and the pipe stay for the whole
// process: a signal during the saves after the loop has ended only waits
// for them to finish.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
int endPipe[2] = {-1, -1};
volatile sig_atomic_t endRequests = 0;

void OnEndSignal(int sig) {
  if (endRequests > 0) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  endRequests = 1;
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(endPipe[1], &byte, 1);
  errno = saved;
}

void WatchEndSignals(QApplication& app) {
  if (::pipe2(endPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(endPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
    unsigned char buf[16];
    while (::read(endPipe[0], buf, sizeof buf) > 0) {
    }
    notifier->setEnabled(false);
    qt::EndSession();
  });
  struct sigaction sa {};
  sa.sa_handler = OnEndSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : kEndSignals) {
    // A signal the caller chose to ignore (nohup) stays ignored.
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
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
  qInstallMessageHandler(OneLineMessages);
  // Our repaints are small (the graph, a label) and come twice a second:
  // sending them through X shared memory makes each one wait for the server's
  // completion event, which costs more wake-ups than copying the pixels.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  InitIconResources();
  QApplication app(argc, argv);
  starting = false;
  WatchEndSignals(app);
  WidenDisplaySendBuffer(app);
  QApplication::setApplicationName("Brivanta");
  QApplication::setApplicationVersion("3.7.0");
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(qt::ProgramIcon());
  qt::QtBackend backend;
  ScopedService<ui::Backend> installed(backend);
  return body();
}

}  // namespace platform
