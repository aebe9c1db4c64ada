// The machine's local IPv4 addresses, built once at start-up before the
// capture worker exists and only read afterwards.
#pragma once
#include <array>

struct LocalAddressEntry {
  char ipText[16] = {};    // dotted-decimal address, zero-terminated
  char maskText[16] = {};  // dotted-decimal mask, zero-terminated
};

inline constexpr int kLocalAddressCapacity = 100;

// Zero-initialised, so an entry beyond the count holds empty texts.
extern std::array<LocalAddressEntry, kLocalAddressCapacity> localAddresses;
extern int localAddressCount;
