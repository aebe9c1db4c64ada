/*
 * Picks the local address for the capture socket and opens a socket bound there, returning nullptr
 * on any failure.
 */
#include "acceleration/CaptureAddress.h"

#include <algorithm>
#include <system_error>

#include "platform/services.h"

namespace {

std::string_view TextOf(const char (&field)[16]) {
  // The length stops at the first NUL or at 16, so a field without a terminator is never read past
  // its end.
  return {field, static_cast<std::size_t>(std::find(field, field + 16, '\0') - field)};
}

}  // namespace

std::string_view ChooseCaptureAddress(std::span<const LocalAddressEntry> entries) {
  for (const LocalAddressEntry& entry : entries) {
    const std::string_view text = TextOf(entry.ipText);
    // Loopback and the any-address are skipped.
    if (text != "127.0.0.1" && text != "0.0.0.0") return text;
  }
  return entries.empty() ? std::string_view{} : TextOf(entries.front().ipText);
}

std::unique_ptr<platform::RawSocket> OpenCaptureSocket(std::string_view address) {
  std::error_code error;
  std::unique_ptr<platform::RawSocket> socket = platform::Use<platform::RawSocketFactory>().Create(error);
  if (!socket) return nullptr;
  // A true result from Bind means failure; the unbound socket is destroyed on return.
  if (socket->Bind(address)) return nullptr;
  return socket;
}
