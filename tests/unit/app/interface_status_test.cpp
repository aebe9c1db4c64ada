// The interface list, the selected interface and the once-a-second status
// of the main window, over a scripted interface table and connection state.
#include <optional>
#include <string>
#include <vector>

#include "res/resource_ids.h"
#include "unit/app/dialog_fixture.h"

namespace {

using platform::headless::HeadlessBackend;

// Runs the window's start-up with a stored "Network" position put in place
// just before the list is loaded, as the preferences would leave it.
class DialogWithStoredNetwork : public CDruvexDlg {
 public:
  // The stored value is taken as it is, with no range check, so tests can pass positions outside
  // the list.
  explicit DialogWithStoredNetwork(int stored) : stored_(stored) {}

 protected:
  // Only at LoadInterfaceList, just before the list is filled, is networkIndex overwritten. The
  // list's own range handling then meets the value as it would a stored preference; other steps do
  // nothing here.
  void OnStartupStep(StartupStep step) override {
    if (step == StartupStep::LoadInterfaceList) networkIndex = stored_;
  }

 private:
  int stored_;
};

// Helpers read the window's state directly. ListItems copies the combo texts in order, Tick fires
// one timer on the headless backend, and SetCounters writes an interface's received and sent
// octets by interface index.
class InterfaceStatusTest : public DialogFixture {
 protected:
  std::vector<std::string> ListItems() {
    std::vector<std::string> items;
    for (int i = 0; i < dialog->interfaceList.GetCount(); ++i) items.push_back(dialog->interfaceList.GetLBText(i));
    return items;
  }
  // FireTimer runs the window's handler before it returns, so the field texts can be checked right
  // after.
  void Tick(unsigned timer = kStatusTimer) { HeadlessBackend::FireTimer(*dialog, timer); }
  void SetCounters(std::uint32_t index, std::uint64_t in, std::uint64_t out) {
    // Find's result is used unchecked, so the index must come from an earlier Add.
    ipHelper.Find(index)->inOctets = in;
    ipHelper.Find(index)->outOctets = out;
  }

};

// ---- the list: filter, cut and label ---------------------------------------

struct ListCase {
  const char* description;
  std::uint32_t speed;
  const char* item;  // null when the row is left out
};

// Only rows with an item must be listed, in table order, with the first entry selected. The
// expected labels show the speed in units of 2^20 bits cut down to a whole number: 100,000,000 /
// 1,048,576 ≈ 95.4 gives "95 Mb", 10,000,000 gives 9, 1,000,000,000 gives 953, and the largest
// 32-bit speed gives 4095.
TEST_F(InterfaceStatusTest, ListsOnlyInterfacesWorthShowingWithCutDescriptionAndSpeedLabel) {
  const ListCase cases[] = {
      {"Fast Ethernet Adapter", 100'000'000, " Fast Ethernet Adapter 95 Mb"},
      {"WAN Miniport (PPTP)", 0, nullptr},
      {"isatap.{6A2C9E1F-0000}", 100'000, nullptr},
      {"Software Loopback Interface 1", 1'000'000'000, nullptr},
      {"wan miniport (lower case)", 0, " wan miniport (lower case) 0 Mb"},
      {"Fast WAN Adapter", 10'000'000, " Fast WAN Adapter 9 Mb"},
      {"Gigabit Adapter", 1'000'000'000, " Gigabit Adapter 953 Mb"},
      {"ISATAP.upper", 0, " ISATAP.upper 0 Mb"},
      {"WAN", 0, nullptr},  // the blank after it comes from the label itself
      {"An adapter whose description is far longer than fits", 4'294'967'295u,
       " An adapter whose description is far lo 4095 Mb"},
      // Cut at 38 characters, never inside a character: 37 letters and one umlaut.
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xC3\xBC\xC3\xBC", 0,
       " aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xC3\xBC 0 Mb"},
  };
  std::vector<std::string> expected;
  std::vector<std::uint32_t> expectedIndexes;
  for (const ListCase& c : cases) {
    const std::uint32_t index = ipHelper.Add(c.description, c.speed);
    if (c.item != nullptr) {
      expected.push_back(c.item);
      expectedIndexes.push_back(index);
    }
  }
  Start();
  EXPECT_EQ(ListItems(), expected);
  EXPECT_EQ(dialog->interfaceOfEntry, expectedIndexes);
  // Each entry's rowOfEntry must point at the ifTable row of the same interface that
  // interfaceOfEntry names, so the two maps agree.
  for (std::size_t k = 0; k < dialog->rowOfEntry.size(); ++k)
    EXPECT_EQ(dialog->ifTable[static_cast<std::size_t>(dialog->rowOfEntry[k])].index, expectedIndexes[k]);
  EXPECT_EQ(dialog->interfaceList.GetCurSel(), 0);
}

// The scale is the speed divided by 16,000 and rounded down, raised to 1 when that gives 0. For
// example 31,999 gives 1, 32,000 gives 2 and 100,000,000 gives 6,250.
TEST_F(InterfaceStatusTest, SpeedScaleIsSpeedOver16000AndAtLeastOne) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 1}, {15'999, 1}, {16'000, 1}, {31'999, 1}, {32'000, 2}, {100'000'000, 6250}, {4'294'967'295u, 268'435}};
  for (auto [speed, scale] : cases) EXPECT_EQ(CDruvexDlg::SpeedScaleFor(speed), scale) << speed;
}

// ---- the stored position ----------------------------------------------------

TEST_F(InterfaceStatusTest, StoredPositionOutsideTheListSelectsTheFirstEntry) {
  const std::uint32_t first = ipHelper.Add("eth0");
  ipHelper.Add("eth1");
  SetCounters(first, 111, 222);
  // With two entries, -1, 2 (one past the end), 7 and 2^30 all fall back to entry 0, so the first
  // interface's counters show on the next tick.
  for (int stored : {-1, 2, 7, 1 << 30}) {
    dialog = std::make_unique<DialogWithStoredNetwork>(stored);
    dialog->Create();
    EXPECT_EQ(dialog->networkIndex, 0) << stored;
    EXPECT_EQ(dialog->interfaceList.GetCurSel(), 0) << stored;
    Tick();
    // A counter text is the number with one blank on each side.
    EXPECT_EQ(Text(res::kBytesReceivedField), " 111 ") << stored;
    EXPECT_EQ(Text(res::kBytesSentField), " 222 ") << stored;
  }
}

// Position 1 lies within the two-entry list, so it is kept and the second interface's counters are
// the ones shown.
TEST_F(InterfaceStatusTest, StoredPositionInsideTheListIsKept) {
  ipHelper.Add("eth0");
  const std::uint32_t second = ipHelper.Add("eth1");
  SetCounters(second, 5, 6);
  dialog = std::make_unique<DialogWithStoredNetwork>(1);
  dialog->Create();
  EXPECT_EQ(dialog->interfaceList.GetCurSel(), 1);
  Tick();
  EXPECT_EQ(Text(res::kBytesSentField), " 6 ");
}

// Each machine leaves the list empty, so stored position 3 selects nothing. ReadSelectedRow then
// gives a zeroed row and the counter fields stay empty, while the running time still advances: two
// ticks give 2 seconds.
TEST_F(InterfaceStatusTest, WithoutEntriesTheCountersStayEmpty) {
  struct Machine {
    const char* name;
    bool failTable;
    std::vector<const char*> descriptions;
  };
  const Machine machines[] = {
      {"no interfaces", false, {}},
      {"only filtered ones", false, {"Software Loopback Interface 1", "WAN Miniport (IP)"}},
      {"table unreadable", true, {"eth0"}},
  };
  for (const Machine& m : machines) {
    ipHelper.rows.clear();
    for (const char* d : m.descriptions) ipHelper.Add(d);
    ipHelper.failTable = m.failTable;
    // A new window is made for each machine; the old one is destroyed when the pointer is
    // replaced.
    dialog = std::make_unique<DialogWithStoredNetwork>(3);
    dialog->Create();
    EXPECT_EQ(dialog->interfaceList.GetCount(), 0) << m.name;
    EXPECT_FALSE(dialog->HasSelectedRow()) << m.name;
    const platform::IfRow row = dialog->ReadSelectedRow();
    EXPECT_EQ(row.inOctets, 0u) << m.name;
    EXPECT_EQ(row.speed, 0u) << m.name;
    Tick();
    Tick();
    EXPECT_EQ(Text(res::kBytesSentField), "") << m.name;
    EXPECT_EQ(Text(res::kBytesReceivedField), "") << m.name;
    EXPECT_EQ(Text(res::kDurationField), "  0 hrs :  0 mins :  2 secs") << m.name;
  }
}

// ---- the missing interface service ------------------------------------------

TEST_F(InterfaceStatusTest, MissingInterfaceServiceEndsTheDialogWithOkAndTouchesNothingMore) {
  // With no interface service, start-up shows one message box and ends the dialog with the OK
  // result. It starts neither timer and fills no list.
  platform::Install<platform::IpHelper>(nullptr);  // the fixture's slot restores it afterwards
  Start();
  ASSERT_EQ(backend.messageBoxes.size(), 1u);
  EXPECT_EQ(backend.messageBoxes[0].text, "Error loading Iphlpapi.dll");
  EXPECT_TRUE(dialog->Ended());
  EXPECT_EQ(dialog->Result(), platform::kIdOk);
  EXPECT_FALSE(Host().HasTimer(kStatusTimer));
  EXPECT_FALSE(Host().HasTimer(kSampleTimer));
  EXPECT_EQ(dialog->interfaceList.GetCount(), 0);
  // Any reader still called afterwards has nothing to read and says so.
  EXPECT_FALSE(dialog->HasSelectedRow());
  EXPECT_EQ(dialog->ReadSelectedRow().outOctets, 0u);
  EXPECT_EQ(CDruvexDlg::BuildLocalAddressList(localAddresses, kLocalAddressCapacity), 0);
}

// ---- each entry stays bound to its interface ---------------------------------

TEST_F(InterfaceStatusTest, SelectedEntryKeepsItsInterfaceWhenOthersComeAndGo) {
  // Entry 1 is bound to eth1. Removing eth0 shifts the table positions, yet eth1's new counters
  // must still be the ones shown.
  const std::uint32_t eth0 = ipHelper.Add("eth0");
  const std::uint32_t eth1 = ipHelper.Add("eth1");
  const std::uint32_t eth2 = ipHelper.Add("eth2");
  SetCounters(eth0, 10, 11);
  SetCounters(eth1, 20, 21);
  SetCounters(eth2, 30, 31);
  dialog = std::make_unique<DialogWithStoredNetwork>(1);
  dialog->Create();

  ipHelper.Remove(eth0);  // the rows below it move up one position
  ipHelper.Add("eth3");
  SetCounters(eth1, 25, 26);
  Tick();
  EXPECT_EQ(Text(res::kBytesReceivedField), " 25 ");
  EXPECT_EQ(Text(res::kBytesSentField), " 26 ");

  // Gone: its last figures stay, never another interface's.
  ipHelper.Remove(eth1);
  Tick();
  EXPECT_EQ(Text(res::kBytesReceivedField), " 25 ");
  EXPECT_EQ(Text(res::kBytesSentField), " 26 ");
  // The selected row still reports eth1's index after eth1 has left the table.
  EXPECT_EQ(dialog->ReadSelectedRow().index, eth1);
}

// Across ten ticks the table read count must not change while entry reads grow by at least ten:
// each tick reads the selected interface alone.
TEST_F(InterfaceStatusTest, SelectedRowIsReadByIndexNotByScanningTheTable) {
  for (int i = 0; i < 50; ++i) ipHelper.Add("eth" + std::to_string(i));
  Start();
  const int tableReads = ipHelper.tableReads;
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_EQ(ipHelper.tableReads, tableReads);
  EXPECT_GE(ipHelper.entryReads, 10);
}

// Asking a driver for its speed can reach into the hardware: the ticks read
// the counters alone, and the speed is read again only with a new pick.
TEST_F(InterfaceStatusTest, TicksReadCountersOnlyAndKeepTheSpeed) {
  const std::uint32_t eth0 = ipHelper.Add("eth0", 100'000'000);
  const std::uint32_t eth1 = ipHelper.Add("eth1", 10'000'000);
  Start();
  const int speedReads = ipHelper.speedReads;
  // Changed after Start, so the ticks must not see it: the counters update but the kept speed
  // stays 100,000,000.
  ipHelper.Find(eth0)->speed = 1'000'000'000;
  SetCounters(eth0, 1000, 2000);
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_EQ(ipHelper.speedReads, speedReads);
  EXPECT_EQ(Text(res::kBytesReceivedField), " 1000 ");
  EXPECT_EQ(dialog->ReadSelectedRow(CDruvexDlg::RowReading::CountersOnly).speed, 100'000'000u);

  ipHelper.Find(eth1)->speed = 20'000'000;
  // Picking entry 1 reads the speed again and gets eth1's changed 20,000,000.
  Host().SelectComboItem(res::kInterfaceList, 1);
  EXPECT_GT(ipHelper.speedReads, speedReads);
  EXPECT_EQ(dialog->ReadSelectedRow(CDruvexDlg::RowReading::CountersOnly).speed, 20'000'000u);
}

// ---- picking an entry --------------------------------------------------------

TEST_F(InterfaceStatusTest, PickingTheSelectedEntryAgainChangesNothing) {
  // Choosing the entry that is already selected must change nothing. The baseline, the texts and
  // the entry reads stay as they were, and nothing is written under "Network".
  const std::uint32_t eth0 = ipHelper.Add("eth0");
  ipHelper.Add("eth1");
  Start();
  dialog->lastOutOctets = 7;
  dialog->bytesSentText = "unchanged";
  SetCounters(eth0, 1000, 2000);
  const int reads = ipHelper.entryReads;
  Host().SelectComboItem(res::kInterfaceList, 0);
  EXPECT_EQ(dialog->networkIndex, 0);
  EXPECT_EQ(dialog->lastOutOctets, 7u);
  EXPECT_EQ(dialog->bytesSentText, "unchanged");
  EXPECT_EQ(ipHelper.entryReads, reads);
  EXPECT_EQ(StoredNetwork(), std::nullopt);
}

// Picking entry 1 reads eth1 once. 0x1'0000'0005 keeps its low 32 bits, 5, in the baseline, while
// the text shows the full 4,294,967,301. The scale is 1,000,000,000 / 16,000 = 62,500, and
// position 1 is stored.
TEST_F(InterfaceStatusTest, PickingAnotherEntryMovesTheBaselineToThatInterface) {
  ipHelper.Add("eth0", 100'000'000);
  const std::uint32_t eth1 = ipHelper.Add("eth1", 1'000'000'000);
  Start();
  // Counters past 2^32: the baseline holds their low 32 bits, as the
  // sampler's differences are taken modulo 2^32.
  SetCounters(eth1, 0x1'0000'0005ull, 3'000'000'000ull);
  Host().SelectComboItem(res::kInterfaceList, 1);
  EXPECT_EQ(dialog->networkIndex, 1);
  EXPECT_EQ(dialog->lastInOctets, 5u);
  EXPECT_EQ(dialog->lastOutOctets, 3'000'000'000u);
  EXPECT_EQ(dialog->speedScale, 62'500u);
  EXPECT_EQ(dialog->bytesSentText, " 3000000000 ");
  EXPECT_EQ(dialog->bytesReceivedText, " 4294967301 ");
  EXPECT_EQ(StoredNetwork(), 1u);
}

TEST_F(InterfaceStatusTest, TextTypedIntoTheListSelectsNothing) {
  ipHelper.Add("eth0");
  ipHelper.Add("eth1");
  Start();
  // Typed text that matches an entry's name changes neither networkIndex nor the selection.
  Host().TypeComboText(res::kInterfaceList, "eth1");
  EXPECT_EQ(dialog->networkIndex, 0);
  EXPECT_EQ(dialog->interfaceList.GetCurSel(), 0);
}

// ---- counters and running times ---------------------------------------------

TEST_F(InterfaceStatusTest, ByteCountersShowUnsignedAndDoNotWrap) {
  // Both counters get each value and one tick. The text must show the full unsigned 64-bit number,
  // including values past 2^31, past 2^32 and up to 2^64 − 1.
  const std::uint32_t eth0 = ipHelper.Add("eth0");
  Start();
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, " 0 "},
      {2'147'483'648ull, " 2147483648 "},
      {3'000'000'000ull, " 3000000000 "},
      {5'000'000'000ull, " 5000000000 "},
      {18'446'744'073'709'551'615ull, " 18446744073709551615 "},
  };
  for (auto [octets, text] : cases) {
    SetCounters(eth0, octets, octets);
    Tick();
    EXPECT_EQ(Text(res::kBytesSentField), text);
    EXPECT_EQ(Text(res::kBytesReceivedField), text);
  }
}

TEST_F(InterfaceStatusTest, RunningTimeTexts) {
  ipHelper.Add("eth0");
  Start();
  // 3599 ticks of the status timer give 59 minutes 59 seconds, and the 3600th moves into the first
  // hour.
  for (int i = 0; i < 3599; ++i) Tick();
  EXPECT_EQ(Text(res::kDurationField), "  0 hrs : 59 mins : 59 secs");
  Tick();
  EXPECT_EQ(Text(res::kDurationField), "  1 hrs :  0 mins :  0 secs");

  // From 99:59:59, one tick gives 100 hours, and the hours field grows to three digits.
  dialog->elapsedHours = 99;
  dialog->elapsedMinutes = 59;
  dialog->elapsedSeconds = 59;
  Tick();
  EXPECT_EQ(Text(res::kDurationField), " 100 hrs :  0 mins :  0 secs");
}

// 61 ticks of the accelerated-time timer give 1 minute 1 second, and 99:59:59 rolls to 100 hours.
// elapsedSeconds stays 0 because only the status timer advances the running time.
TEST_F(InterfaceStatusTest, AcceleratedTimeCountsOnItsOwnCounters) {
  ipHelper.Add("eth0");
  Start();
  for (int i = 0; i < 61; ++i) Tick(kAccelTimeTimer);
  EXPECT_EQ(Text(res::kAccelDurationField), "  0 hrs :  1 mins :  1 secs");
  dialog->accelHours = 99;
  dialog->accelMinutes = 59;
  dialog->accelSeconds = 59;
  Tick(kAccelTimeTimer);
  EXPECT_EQ(Text(res::kAccelDurationField), " 100 hrs :  0 mins :  0 secs");
  EXPECT_EQ(dialog->elapsedSeconds, 0);
}

// ---- connection status -------------------------------------------------------

TEST_F(InterfaceStatusTest, StatusAndTypeWords) {
  ipHelper.Add("eth0");
  Start();
  struct Case {
    const char* name;
    bool connected;
    platform::ConnectionFlags flags;
    const char* status;
    const char* type;
  };
  // Run in order: a disconnection keeps the words of the last connection.
  const Case cases[] = {
      {"never connected", false, {}, "N/A", ""},
      {"LAN", true, {.lan = true}, " Connected", " LAN "},
      {"LAN and proxy", true, {.lan = true, .proxy = true}, " Connected", " LAN  Proxy "},
      {"disconnected after LAN and proxy", false, {}, "N/A", " LAN  Proxy "},
      {"modem", true, {.modem = true}, " Connected", " Modem "},
      {"disconnected after modem", false, {.lan = true}, "N/A", " Modem "},
      {"everything", true, {.modem = true, .lan = true, .proxy = true, .offline = true}, " Connected",
       " LAN  Modem  Offline  Proxy "},
      {"connected with no kind", true, {}, " Connected", ""},
  };
  // The cases run in order on one window. Connected shows " Connected" with the type words in the
  // order LAN, Modem, Offline, Proxy, each with a blank on both sides. Not connected shows "N/A"
  // and keeps the last connection's words, even when flags are set.
  for (const Case& c : cases) {
    inet.connected = c.connected;
    inet.flags = c.flags;
    Tick();
    EXPECT_EQ(Text(res::kStatusField), c.status) << c.name;
    EXPECT_EQ(Text(res::kTypeField), c.type) << c.name;
  }
}

// ---- local addresses ---------------------------------------------------------

TEST_F(InterfaceStatusTest, LocalAddressListTakesAtMostTheCapacity) {
  const std::uint32_t eth0 = ipHelper.Add("eth0");
  ipHelper.AddAddress(eth0, 192, 168, 1, 20, 24);
  ipHelper.AddAddress(eth0, 10, 255, 0, 1, 8);
  std::array<LocalAddressEntry, kLocalAddressCapacity> entries{};
  ASSERT_EQ(CDruvexDlg::BuildLocalAddressList(entries, kLocalAddressCapacity), 2);
  EXPECT_STREQ(entries[0].ipText, "192.168.1.20");
  EXPECT_STREQ(entries[0].maskText, "255.255.255.0");
  EXPECT_STREQ(entries[1].ipText, "10.255.0.1");
  EXPECT_STREQ(entries[1].maskText, "255.0.0.0");
  EXPECT_STREQ(entries[2].ipText, "");

  for (int n = 2; n < 300; ++n)
    ipHelper.AddAddress(eth0, 10, 0, static_cast<std::uint8_t>(n / 256), static_cast<std::uint8_t>(n % 256), 32);
  entries = {};
  ASSERT_EQ(CDruvexDlg::BuildLocalAddressList(entries, kLocalAddressCapacity), 100);
  // The first two addresses fill entries 0 and 1, so entry 99 comes from n = 99.
  EXPECT_STREQ(entries[99].ipText, "10.0.0.99");
  EXPECT_STREQ(entries[99].maskText, "255.255.255.255");

  ipHelper.failAddresses = true;
  // A failed address read gives a count of 0.
  EXPECT_EQ(CDruvexDlg::BuildLocalAddressList(entries, kLocalAddressCapacity), 0);
}

// Start fills the process-wide list and its count; prefix 12 gives mask 255.240.0.0.
TEST_F(InterfaceStatusTest, StartUpFillsTheProcessWideAddressList) {
  const std::uint32_t eth0 = ipHelper.Add("eth0");
  ipHelper.AddAddress(eth0, 172, 16, 0, 9, 12);
  Start();
  ASSERT_EQ(localAddressCount, 1);
  EXPECT_STREQ(localAddresses[0].ipText, "172.16.0.9");
  EXPECT_STREQ(localAddresses[0].maskText, "255.240.0.0");
}

}  // namespace
