/*
 * Plays back an interface table the test writes. The reads copy rows or addresses out, count how
 * often they ran and fail when the test's switches say so. Add hands out increasing indexes, so
 * appended rows stay sorted by index. AddAddress packs four octets and a prefix length into a
 * network-order address and mask.
 */
#include "platform/headless/scripted_iphelper.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::headless {

bool ScriptedIpHelper::GetIfTable(std::vector<IfRow>& table) {
  ++tableReads;
  if (failTable) return false;
  table = rows;
  return true;
}

// An entry read counts as both an entry read and a speed read, while a counters read counts only
// as an entry read, so a test can tell which one the code used.
bool ScriptedIpHelper::GetIfEntry(std::uint32_t index, IfRow& row) {
  ++speedReads;
  ++entryReads;
  const IfRow* found = Find(index);
  if (found == nullptr) return false;
  row = *found;
  return true;
}

bool ScriptedIpHelper::GetIfCounters(std::uint32_t index, IfRow& row) {
  ++entryReads;
  const IfRow* found = Find(index);
  if (found == nullptr) return false;
  row = *found;
  // A counters read carries no speed, so zero is reported in its place.
  row.speed = 0;
  return true;
}

bool ScriptedIpHelper::GetIpAddrTable(std::vector<IpAddrRow>& table) {
  if (failAddresses) return false;
  table = addresses;
  return true;
}

std::uint32_t ScriptedIpHelper::Add(std::string description, std::uint32_t speed) {
  IfRow row;
  row.index = nextIndex_++;
  row.description = std::move(description);
  row.speed = speed;
  rows.push_back(std::move(row));
  return rows.back().index;
}

IfRow* ScriptedIpHelper::Find(std::uint32_t index) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](const IfRow& r) { return r.index == index; });
  return it == rows.end() ? nullptr : &*it;
}

void ScriptedIpHelper::Remove(std::uint32_t index) {
  std::erase_if(rows, [&](const IfRow& r) { return r.index == index; });
}

void ScriptedIpHelper::AddAddress(std::uint32_t index, std::uint8_t a, std::uint8_t b, std::uint8_t c,
                                  std::uint8_t d, int prefixLength) {
  // Both values are kept in network byte order: the bytes in memory read
  // a, b, c, d whatever the machine's own order.
  const std::array<std::uint8_t, 4> address{a, b, c, d};
  std::array<std::uint8_t, 4> mask{};
  // Sets the top prefixLength bits, most significant first within each byte: a prefix of 20 gives
  // 255,255,240,0. Lengths above 32 stop at 32, and zero or a negative length leave the mask all
  // zero.
  for (int bit = 0; bit < prefixLength && bit < 32; ++bit) mask[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
  IpAddrRow row;
  std::memcpy(&row.addr, address.data(), 4);
  std::memcpy(&row.mask, mask.data(), 4);
  row.index = index;
  addresses.push_back(row);
}

}  // namespace platform::headless
