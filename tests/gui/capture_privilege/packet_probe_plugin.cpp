// A style plugin of the kind any user can make the window's program load
// (QT_PLUGIN_PATH with QT_STYLE_OVERRIDE): when it is loaded it tries to
// open a packet socket and writes the outcome ("opened" or the errno) to the
// file named by BRV_PROBE_RESULT. The program must hold no privilege that
// lets it succeed.
#include <QStylePlugin>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <linux/if_ether.h>
#include <sys/socket.h>
#include <arpa/inet.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void TryPacketSocket() {
  const char* path = std::getenv("BRV_PROBE_RESULT");
  if (path == nullptr) return;
  const int fd = ::socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
  const int error = errno;
  if (FILE* out = std::fopen(path, "w")) {
    if (fd >= 0) std::fputs("opened\n", out);
    else std::fprintf(out, "errno %d\n", error);
    std::fclose(out);
  }
  if (fd >= 0) ::close(fd);
}

}  // namespace

class PacketProbePlugin : public QStylePlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "packet_probe_plugin.json")

 public:
  // No style of its own: the program keeps its usual look.
  QStyle* create(const QString&) override { return nullptr; }
};

#include "packet_probe_plugin.moc"
