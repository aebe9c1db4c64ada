// The interface and address tables through the IP Helper library, whose
// functions are looked up at run time: a machine without the library runs
// without the service.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

#include "platform/win32/win32_services.h"
#include "platform/win32/win32_text.h"

namespace platform::win32 {
namespace {

using GetIfTableFn = DWORD(WINAPI*)(PMIB_IFTABLE, PULONG, BOOL);
using GetNumberOfInterfacesFn = DWORD(WINAPI*)(PDWORD);
using GetIfEntryFn = DWORD(WINAPI*)(PMIB_IFROW);
using GetIpAddrTableFn = DWORD(WINAPI*)(PMIB_IPADDRTABLE, PULONG, BOOL);
using GetIfTable2Fn = DWORD(WINAPI*)(PMIB_IF_TABLE2*);
using GetIfEntry2Fn = DWORD(WINAPI*)(PMIB_IF_ROW2);
using FreeMibTableFn = VOID(WINAPI*)(PVOID);

// A name the library does not export gives a null pointer, so each caller must test the pointer
// first.
template <class Fn>
Fn Lookup(HMODULE library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

// Example: a 10 Gbit/s link of 10,000,000,000 bits is more than 4,294,967,295, so it is reported
// as 4,294,967,295.
std::uint32_t SaturatedSpeed(std::uint64_t bitsPerSecond) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(std::min(bitsPerSecond, kMax));
}

// The text of a row's description: bDescr holds dwDescrLen bytes in the
// system's code page, usually with the terminating zero.
std::string DescriptionOf(const MIB_IFROW& row) {
  // The length is capped at MAXLEN_IFDESCR so a bad dwDescrLen cannot read past bDescr. Trailing
  // zeros are then trimmed.
  std::size_t n = std::min<std::size_t>(row.dwDescrLen, MAXLEN_IFDESCR);
  const auto* bytes = reinterpret_cast<const char*>(row.bDescr);
  while (n > 0 && bytes[n - 1] == '\0') --n;
  return NarrowFromAnsi(std::string_view(bytes, n));
}

// The loopback interface is known by that word, whatever a system (Wine
// gives the host's "lo") calls it.
void NameLoopback(DWORD type, IfRow& row) {
  // The search is case-sensitive. Example: "lo" becomes "Software Loopback Interface (lo)".
  if (type == IF_TYPE_SOFTWARE_LOOPBACK && row.description.find("Loopback") == std::string::npos)
    row.description = "Software Loopback Interface (" + row.description + ")";
}

IfRow RowOf(const MIB_IFROW& row) {
  IfRow out;
  out.index = row.dwIndex;
  out.description = DescriptionOf(row);
  NameLoopback(row.dwType, out);
  // The older row gives speed and counters as 32-bit values only.
  out.speed = row.dwSpeed;
  out.inOctets = row.dwInOctets;
  out.outOctets = row.dwOutOctets;
  return out;
}

// The newer row has the description in UTF-16 and 64-bit counters.
void Overlay(const MIB_IF_ROW2& row, IfRow& out) {
  // An empty wide description keeps the text that RowOf took from the older row. The counters are
  // always replaced, and speed is left as it was.
  if (row.Description[0] != L'\0') {
    out.description = Narrow(row.Description);
    NameLoopback(row.Type, out);
  }
  out.inOctets = row.InOctets;
  out.outOctets = row.OutOctets;
}

class Win32IpHelper final : public IpHelper {
 public:
  explicit Win32IpHelper(HMODULE library)
      : getIfTable_(Lookup<GetIfTableFn>(library, "GetIfTable")),
        getNumberOfInterfaces_(Lookup<GetNumberOfInterfacesFn>(library, "GetNumberOfInterfaces")),
        getIfEntry_(Lookup<GetIfEntryFn>(library, "GetIfEntry")),
        getIpAddrTable_(Lookup<GetIpAddrTableFn>(library, "GetIpAddrTable")),
        getIfTable2_(Lookup<GetIfTable2Fn>(library, "GetIfTable2")),
        getIfEntry2_(Lookup<GetIfEntry2Fn>(library, "GetIfEntry2")),
        freeMibTable_(Lookup<FreeMibTableFn>(library, "FreeMibTable")) {}

  // Only these two are required. Every other pointer may be null and is tested before use, but
  // getIfTable_ is called without a test because the factory drops helpers that fail this check.
  bool Complete() const { return getIfTable_ != nullptr && getNumberOfInterfaces_ != nullptr; }

  bool GetIfTable(std::vector<IfRow>& table) override {
    // The table may grow between the size query and the read: ask again.
    std::vector<std::byte> buffer;
    ULONG size = 0;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The first pass offers only sizeof(MIB_IFTABLE), since size starts at 0. Each failing call
    // reports the size it needs for the next pass. If the buffer is still too small after four
    // tries, the result is not NO_ERROR and the table is not read.
    for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
      buffer.resize(std::max<std::size_t>(size, sizeof(MIB_IFTABLE)));
      size = static_cast<ULONG>(buffer.size());
      result = getIfTable_(reinterpret_cast<PMIB_IFTABLE>(buffer.data()), &size, TRUE);
    }
    if (result != NO_ERROR) return false;
    const auto* raw = reinterpret_cast<const MIB_IFTABLE*>(buffer.data());
    std::vector<IfRow> rows;
    rows.reserve(raw->dwNumEntries);
    for (DWORD i = 0; i < raw->dwNumEntries; ++i) rows.push_back(RowOf(raw->table[i]));
    // This must run after the rows are built so that wide descriptions and 64-bit counters
    // overwrite the older values.
    OverlayWide(rows);
    // Sorting by index here keeps the table ascending whatever order the overlay or the system
    // gives.
    std::sort(rows.begin(), rows.end(), [](const IfRow& a, const IfRow& b) { return a.index < b.index; });
    table = std::move(rows);
    return true;
  }

  bool GetIfEntry(std::uint32_t index, IfRow& row) override { return ReadEntry(index, row, true); }
  // Speed comes back as 0 on the older path. On the newer path it is left at IfRow's default.
  bool GetIfCounters(std::uint32_t index, IfRow& row) override { return ReadEntry(index, row, false); }

  bool GetIpAddrTable(std::vector<IpAddrRow>& table) override {
    if (getIpAddrTable_ == nullptr) return false;
    std::vector<std::byte> buffer;
    ULONG size = 0;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
      buffer.resize(std::max<std::size_t>(size, sizeof(MIB_IPADDRTABLE)));
      size = static_cast<ULONG>(buffer.size());
      // FALSE asks for the table unsorted, and the rows keep the order the call returns.
      result = getIpAddrTable_(reinterpret_cast<PMIB_IPADDRTABLE>(buffer.data()), &size, FALSE);
    }
    if (result != NO_ERROR) return false;
    const auto* raw = reinterpret_cast<const MIB_IPADDRTABLE*>(buffer.data());
    std::vector<IpAddrRow> rows;
    for (DWORD i = 0; i < raw->dwNumEntries; ++i) {
      const MIB_IPADDRROW& r = raw->table[i];
      rows.push_back(IpAddrRow{r.dwAddr, r.dwMask, r.dwIndex});
    }
    table = std::move(rows);
    return true;
  }

 private:
  // The newer call is preferred. If it exists but fails, false is returned without trying the
  // older one. On that path the description is set only when the wide row has one.
  bool ReadEntry(std::uint32_t index, IfRow& row, bool withSpeed) {
    if (getIfEntry2_ != nullptr) {
      MIB_IF_ROW2 wide{};
      wide.InterfaceIndex = index;
      if (getIfEntry2_(&wide) != NO_ERROR) return false;
      IfRow out;
      out.index = index;
      Overlay(wide, out);
      if (withSpeed) out.speed = SaturatedSpeed(wide.ReceiveLinkSpeed);
      row = std::move(out);
      return true;
    }
    if (getIfEntry_ == nullptr) return false;
    MIB_IFROW raw{};
    raw.dwIndex = index;
    if (getIfEntry_(&raw) != NO_ERROR) return false;
    row = RowOf(raw);
    if (!withSpeed) row.speed = 0;
    return true;
  }

  void OverlayWide(std::vector<IfRow>& rows) {
    // FreeMibTable is required as well, because the table this call allocates must be released.
    if (getIfTable2_ == nullptr || freeMibTable_ == nullptr) return;
    PMIB_IF_TABLE2 wide = nullptr;
    if (getIfTable2_(&wide) != NO_ERROR || wide == nullptr) return;
    std::map<std::uint32_t, const MIB_IF_ROW2*> byIndex;
    // For a repeated index, the last row wins. Rows with no match keep their older values.
    for (ULONG i = 0; i < wide->NumEntries; ++i) byIndex[wide->Table[i].InterfaceIndex] = &wide->Table[i];
    for (IfRow& row : rows) {
      if (auto it = byIndex.find(row.index); it != byIndex.end()) Overlay(*it->second, row);
    }
    // The table is freed only after the loop, because byIndex points into it.
    freeMibTable_(wide);
  }

  GetIfTableFn getIfTable_;
  GetNumberOfInterfacesFn getNumberOfInterfaces_;
  GetIfEntryFn getIfEntry_;
  GetIpAddrTableFn getIpAddrTable_;
  GetIfTable2Fn getIfTable2_;
  GetIfEntry2Fn getIfEntry2_;
  FreeMibTableFn freeMibTable_;
};

}  // namespace

// Gives nullptr when the library will not load or lacks GetIfTable or GetNumberOfInterfaces. The
// library is not freed in either case.
std::unique_ptr<IpHelper> MakeWin32IpHelper(const wchar_t* library) {
  // The library stays loaded for the life of the process.
  HMODULE module = ::LoadLibraryW(library);
  if (module == nullptr) return nullptr;
  auto helper = std::make_unique<Win32IpHelper>(module);
  if (!helper->Complete()) return nullptr;
  return helper;
}

}  // namespace platform::win32
