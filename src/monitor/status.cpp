// The once-a-second work of the window: connection status, the selected
// interface's byte counters and the two running times.
#include <cinttypes>
#include <cstdio>
#include <exception>

#include "app/DruvexDlg.h"
#include "platform/inet.h"
#include "platform/services.h"

namespace {

// One second more on a running time of seconds, minutes and hours.
void Advance(std::int32_t& hours, std::int32_t& minutes, std::int32_t& seconds) {
  ++seconds;
  if (seconds == 60) {
    ++minutes;
    seconds = 0;
  }
  if (minutes == 60) {
    ++hours;
    minutes = 0;
  }
}

std::string RunningTimeText(std::int32_t hours, std::int32_t minutes, std::int32_t seconds) {
  char text[64];
  std::snprintf(text, sizeof text, " %2d hrs : %2d mins : %2d secs", hours, minutes, seconds);
  return text;
}

// The 64-bit counters, unsigned: they never show a negative figure or wrap.
std::string CounterText(std::uint64_t octets) {
  char text[32];
  std::snprintf(text, sizeof text, " %" PRIu64 " ", octets);
  return text;
}

std::string ConnectionTypeText(const platform::ConnectionFlags& flags) {
  std::string text;
  if (flags.lan) text += " LAN ";
  if (flags.modem) text += " Modem ";
  if (flags.offline) text += " Offline ";
  if (flags.proxy) text += " Proxy ";
  return text;
}

}  // namespace

void CDruvexDlg::TickElapsedTime() {
  Advance(elapsedHours, elapsedMinutes, elapsedSeconds);
  durationText = RunningTimeText(elapsedHours, elapsedMinutes, elapsedSeconds);
  UpdateData(false);
}

void CDruvexDlg::TickAccelTime() {
  Advance(accelHours, accelMinutes, accelSeconds);
  accelDurationText = RunningTimeText(accelHours, accelMinutes, accelSeconds);
  UpdateData(false);
}

void CDruvexDlg::UpdateStatus() {
  UpdateData(true);
  TickElapsedTime();

  const platform::IfRow row = ReadSelectedRow(RowReading::CountersOnly);
  const bool haveRow = HasSelectedRow();

  // A failure while the state is asked for or the texts are built (out of
  // memory) skips this tick's display; the next tick starts over.
  try {
    platform::ConnectionFlags flags;
    const bool connected =
        platform::Installed<platform::Inet>() && platform::Use<platform::Inet>().GetConnectedState(flags);
    bytesSentText = haveRow ? CounterText(row.outOctets) : std::string();
    bytesReceivedText = haveRow ? CounterText(row.inOctets) : std::string();
    if (connected) {
      connectionTypeText = ConnectionTypeText(flags);
      statusText = " Connected";
    } else {
      statusText = "N/A";
    }
  } catch (const std::exception&) {
    return;
  }
  UpdateData(false);
}
