#include "monitor/LocalAddresses.h"

std::array<LocalAddressEntry, kLocalAddressCapacity> localAddresses{};
int localAddressCount = 0;
