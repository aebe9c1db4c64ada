// The interface table and the selected interface: the list of interfaces
// worth showing, each entry bound to its interface, the selected row for
// the status and the sampler, and the local IPv4 addresses for capture.
#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/DruvexDlg.h"
#include "platform/services.h"
#include "platform/ui_backend.h"
#include "platform/utf8.h"
#include "res/resource_ids.h"

namespace {

constexpr std::size_t kDescriptionChars = 38;

// Tunnels, dial-up miniports and loopback carry nothing the user wants to watch.
bool LeftOut(std::string_view itemText) {
  if (itemText.starts_with(" WAN ")) return true;
  if (itemText.starts_with(" isatap.")) return true;
  return itemText.find("Loopback") != std::string_view::npos;
}

// Dotted text of an IPv4 value whose bytes in memory are in network order.
void FormatDotted(std::uint32_t networkOrder, char (&text)[16]) {
  std::array<unsigned char, 4> b{};
  std::memcpy(b.data(), &networkOrder, 4);
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

}  // namespace

void CDruvexDlg::LoadInterfaceList() {
  ifTable.clear();
  ifTableLoaded = false;
  ifTableSize = 0;
  rowOfEntry.clear();
  interfaceOfEntry.clear();

  if (!platform::Installed<platform::IpHelper>()) {
    platform::ui::CurrentBackend().MessageBox("Error loading Iphlpapi.dll", res::kProductName,
                                              platform::ui::MessageBoxIcon::None);
    EndDialog(platform::kIdOk);
    return;
  }

  ifTableLoaded = platform::Use<platform::IpHelper>().GetIfTable(ifTable);
  if (!ifTableLoaded) ifTable.clear();
  ifTableSize = static_cast<std::uint32_t>(ifTable.size());

  for (std::size_t i = 0; i < ifTable.size(); ++i) {
    const platform::IfRow& row = ifTable[i];
    const std::string description(platform::utf8::FirstChars(row.description, kDescriptionChars));
    char text[256];
    std::snprintf(text, sizeof text, " %s %d %s", description.c_str(), static_cast<int>(row.speed >> 20), "Mb");
    interfaceItemText = text;
    if (LeftOut(interfaceItemText)) continue;
    interfaceList.AddString(interfaceItemText);
    rowOfEntry.push_back(static_cast<std::int32_t>(i));
    interfaceOfEntry.push_back(row.index);
  }

  // A stored position that no longer names an entry (interfaces removed
  // between runs, or a damaged preference) falls back to the first entry.
  const int entries = static_cast<int>(rowOfEntry.size());
  if (entries > 0 && (networkIndex < 0 || networkIndex >= entries)) networkIndex = 0;
  interfaceList.SetCurSel(networkIndex);
}

bool CDruvexDlg::HasSelectedRow() const {
  return ifTableLoaded && networkIndex >= 0 && networkIndex < static_cast<int>(rowOfEntry.size());
}

platform::IfRow CDruvexDlg::ReadSelectedRow(RowReading reading) {
  if (!HasSelectedRow()) return {};
  // The entry is read by its interface index, so it keeps showing its own
  // interface when others come and go; one that has gone keeps its last
  // figures in the table.
  platform::IfRow& kept = ifTable[static_cast<std::size_t>(rowOfEntry[static_cast<std::size_t>(networkIndex)])];
  const std::uint32_t index = interfaceOfEntry[static_cast<std::size_t>(networkIndex)];
  if (!platform::Installed<platform::IpHelper>()) return kept;
  platform::IpHelper& ipHelper = platform::Use<platform::IpHelper>();
  platform::IfRow fresh;
  const bool read = reading == RowReading::Whole ? ipHelper.GetIfEntry(index, fresh) : ipHelper.GetIfCounters(index, fresh);
  if (!read || fresh.index != index) return kept;
  if (reading == RowReading::CountersOnly) fresh.speed = kept.speed;
  kept = std::move(fresh);
  return kept;
}

void CDruvexDlg::OnInterfaceChanged() {
  const int selected = interfaceList.GetCurSel();
  if (selected == networkIndex || selected < 0) return;
  networkIndex = selected;
  const platform::IfRow row = ReadSelectedRow();

  char text[32];
  std::snprintf(text, sizeof text, " %" PRIu64 " ", row.outOctets);
  bytesSentText = text;
  std::snprintf(text, sizeof text, " %" PRIu64 " ", row.inOctets);
  bytesReceivedText = text;

  speedScale = SpeedScaleFor(row.speed);
  // The next sample measures from here, not across the change of interface.
  lastOutOctets = row.OutOctets32();
  lastInOctets = row.InOctets32();

  WriteNetworkPreference();
}

std::uint32_t CDruvexDlg::SpeedScaleFor(std::uint32_t speed) {
  const std::uint32_t scale = speed / 16000;
  return scale >= 1 ? scale : 1;
}

int CDruvexDlg::BuildLocalAddressList(std::span<LocalAddressEntry> entries, int capacity) {
  if (!platform::Installed<platform::IpHelper>()) return 0;
  std::vector<platform::IpAddrRow> table;
  // A table that cannot be read gives an empty list rather than stale bytes.
  if (!platform::Use<platform::IpHelper>().GetIpAddrTable(table)) return 0;
  const std::size_t room = std::min(static_cast<std::size_t>(std::max(capacity, 0)), entries.size());
  const std::size_t count = std::min(table.size(), room);
  for (std::size_t i = 0; i < count; ++i) {
    FormatDotted(table[i].addr, entries[i].ipText);
    FormatDotted(table[i].mask, entries[i].maskText);
  }
  return static_cast<int>(count);
}
