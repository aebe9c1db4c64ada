/*
 * Storage for the shared address table and its count of filled entries.
 */
#include "monitor/local_addresses.h"

std::array<LocalAddressEntry, kLocalAddressCapacity> localAddresses{};
int localAddressCount = 0;
