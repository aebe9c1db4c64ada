// An interface table the test writes: rows come and go, counters move, and
// the reads can be made to fail.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/iphelper.h"

namespace platform::headless {

class ScriptedIpHelper : public IpHelper {
 public:
  bool GetIfTable(std::vector<IfRow>& table) override;
  bool GetIfEntry(std::uint32_t index, IfRow& row) override;
  bool GetIfCounters(std::uint32_t index, IfRow& row) override;
  bool GetIpAddrTable(std::vector<IpAddrRow>& table) override;

  // Adds an interface with the next free index and returns that index.
  std::uint32_t Add(std::string description, std::uint32_t speed = 100'000'000);
  // The interface of this index; null when it is not (or no longer) there.
  IfRow* Find(std::uint32_t index);
  void Remove(std::uint32_t index);
  // Adds an IPv4 address given as four numbers, with a prefix length.
  void AddAddress(std::uint32_t index, std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                  int prefixLength);

  // The machine as the test scripts it; kept sorted by index by Add.
  std::vector<IfRow> rows;
  std::vector<IpAddrRow> addresses;
  bool failTable = false;      // GetIfTable reports failure
  bool failAddresses = false;  // GetIpAddrTable reports failure
  int tableReads = 0;
  int entryReads = 0;    // entries read, with or without their speed
  int speedReads = 0;    // of them those that asked for the speed

 private:
  std::uint32_t nextIndex_ = 1;
};

}  // namespace platform::headless
