// Which local address the capture socket is bound to, and opening it there.
#pragma once
#include <memory>
#include <span>
#include <string_view>

#include "monitor/local_addresses.h"
#include "platform/rawsocket.h"

// The first entry whose address is neither "127.0.0.1" nor "0.0.0.0";
// without one, entry 0; with no entries, an empty text. Texts are read up to
// their terminator or the end of the field, whichever comes first.
std::string_view ChooseCaptureAddress(std::span<const LocalAddressEntry> entries);

// A capture socket bound to `address`, or nullptr when it cannot be created
// or bound. Nothing is reported: the period then runs without capture. The
// period's worker switches it to receive-all.
std::unique_ptr<platform::RawSocket> OpenCaptureSocket(std::string_view address);
