/*
 * Holds the program's settings as public fields of a CIniFile subclass. Both constructors call
 * Load once the base has fixed iniPath, and the destructor calls Save, so every field is written
 * back even when it was never changed. Load maps each field to a section and key with its default,
 * clamps two fields to their ranges and turns the stored idle seconds into milliseconds. Save
 * writes the same keys back. When the settings file is missing, the defaults Load receives are the
 * same as the fields' initial values.
 */
#include "settings/Settings.h"

#include <array>
#include <limits>

namespace {

// Seconds from the file to milliseconds in 32 bits. A count too large to
// fit becomes the largest that does, rather than wrapping round to some
// unrelated small figure.
std::uint32_t SecondsToMilliseconds(std::uint32_t seconds) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  // kMax / 1000 is 4294967. A stored 4294967 becomes 4294967000, while 4294968 and anything above
  // it becomes kMax, which Save writes back as 4294967.
  return seconds > kMax / 1000 ? kMax : seconds * 1000;
}

// The value read, or the fallback when it is outside [low, high].
std::int32_t InRangeOr(std::int32_t value, std::int32_t low, std::int32_t high,
                       std::int32_t fallback) {
  // Both ends are included: for mbDelete a stored 0 or 1000 gives 1, and 999 is kept.
  return value < low || value > high ? fallback : value;
}

}  // namespace

CSettings::CSettings() { Load(); }

CSettings::CSettings(std::string_view exePath) : CIniFile(exePath) { Load(); }

CSettings::~CSettings() { Save(); }

void CSettings::Load() {
  alwaysOnTop = ReadInt("main", "alwaysontop", 0);
  nsResolve = ReadInt("main", "nsresolve", 0);
  portResolve = ReadInt("main", "portresolve", 0);
  // The default of 10 seconds becomes 10000, the field's initial value.
  idleMilliseconds = SecondsToMilliseconds(ReadUnsigned("main", "idleseconds", 10));
  filterTcp = ReadInt("filters", "filtertcp", 0);
  filterUdp = ReadInt("filters", "filterudp", 0);
  filterIcmp = ReadInt("filters", "filtericmp", 0);
  windowStatus = ReadInt("mainwindow", "status", -1);
  windowTop = ReadInt("mainwindow", "top", -1);
  windowBottom = ReadInt("mainwindow", "bottom", -1);
  windowLeft = ReadInt("mainwindow", "left", -1);
  windowRight = ReadInt("mainwindow", "right", -1);
  listSrcAddr = ReadInt("list", "srcaddr", 120);
  listDestAddr = ReadInt("list", "destaddr", 120);
  listSrcPort = ReadInt("list", "srcport", 80);
  listDestPort = ReadInt("list", "destport", 80);
  listProto = ReadInt("list", "proto", 50);
  listTraffic = ReadInt("list", "traffic", 100);
  listBs = ReadInt("list", "bs", 80);
  listAbs = ReadInt("list", "abs", 80);
  useLogFile = ReadInt("log", "uselogfile", 0);
  autoDelete = ReadInt("log", "autodelete", 0);
  // Only these two values are clamped; every other integer is taken as the file gives it.
  mbDelete = InRangeOr(ReadInt("log", "mbdelete", 1), 1, 999, 1);
  logType = InRangeOr(ReadInt("log", "logtype", 0), 0, 6, 0);
  std::array<char, kLogFileCapacity> buf{};
  // The count returned, not the first zero, sets the length, so logFile holds at most 259 bytes;
  // the fuzz test checks this bound.
  std::size_t n = ReadString("log", "logfile", "", buf);
  logFile.assign(buf.data(), n);
}

// Every write stands alone: one that fails does not keep the others from
// being tried.
void CSettings::Save() const {
  WriteInt("main", "alwaysontop", alwaysOnTop);
  WriteInt("main", "nsresolve", nsResolve);
  WriteInt("main", "portresolve", portResolve);
  // Milliseconds are cut down to whole seconds, so 10500 is stored as 10 and loads back as 10000.
  WriteUnsigned("main", "idleseconds", idleMilliseconds / 1000);
  WriteInt("filters", "filtertcp", filterTcp);
  WriteInt("filters", "filterudp", filterUdp);
  WriteInt("filters", "filtericmp", filterIcmp);
  WriteInt("mainwindow", "status", windowStatus);
  WriteInt("mainwindow", "top", windowTop);
  WriteInt("mainwindow", "bottom", windowBottom);
  WriteInt("mainwindow", "left", windowLeft);
  WriteInt("mainwindow", "right", windowRight);
  WriteInt("list", "srcaddr", listSrcAddr);
  WriteInt("list", "destaddr", listDestAddr);
  WriteInt("list", "srcport", listSrcPort);
  WriteInt("list", "destport", listDestPort);
  WriteInt("list", "proto", listProto);
  WriteInt("list", "traffic", listTraffic);
  WriteInt("list", "bs", listBs);
  WriteInt("list", "abs", listAbs);
  WriteInt("log", "uselogfile", useLogFile);
  WriteInt("log", "autodelete", autoDelete);
  WriteInt("log", "mbdelete", mbDelete);
  WriteInt("log", "logtype", logType);
  WriteString("log", "logfile", logFile);
}
