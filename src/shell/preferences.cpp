// The window's per-user preferences under SOFTWARE\Brivanta: read once at
// start, the three periodic values written at every hide to the tray, the
// chosen interface written when it changes.
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/DruvexDlg.h"
#include "platform/registry.h"
#include "res/resource_ids.h"

namespace {

std::string PreferencesKey() { return std::string("SOFTWARE\\") + res::kProductName; }

// A value that is missing, unreadable, or not a 4-byte DWORD leaves the
// default: a text or a short value must not be read as a number.
std::uint32_t ReadDword(platform::RegKey& key, const char* name, std::uint32_t fallback) {
  if (!key.IsOpen()) return fallback;
  std::uint32_t value = fallback;
  std::uint32_t size = sizeof value;
  platform::RegType type = platform::RegType::kNone;
  if (key.Query(name, &type, reinterpret_cast<std::byte*>(&value), &size) != platform::kRegSuccess ||
      type != platform::RegType::kDword || size != sizeof value) {
    return fallback;
  }
  return value;
}

std::string Decimal(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<std::int32_t>(value)));
  return text;
}

// The number a text spells: leading blanks skipped, an optional sign, the
// digits up to the first non-digit; no digits give 0. Beyond the range of a
// 32-bit number it stops at the nearest end.
std::int32_t NumberOf(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long magnitude = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > static_cast<long long>(INT_MAX) + 1) break;
  }
  const long long value = negative ? -magnitude : magnitude;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<std::int32_t>(value);
}

}  // namespace

void CDruvexDlg::LoadPreferences() {
  platform::RegKey key;
  key.Open(PreferencesKey(), platform::RegAccess::kQueryValue);  // never created here
  checkPeriodNumText = Decimal(ReadDword(key, "CheckPeriodNum", 12));
  accelerateNText = Decimal(ReadDword(key, "AccelerateN", 7));
  networkIndex = static_cast<std::int32_t>(ReadDword(key, "Network", 0));
  key.Close();
  UpdateData(false);
}

void CDruvexDlg::LoadRunOtherApp() {
  platform::RegKey key;
  key.Open(PreferencesKey(), platform::RegAccess::kQueryValue);
  runOtherApp = ReadDword(key, "RunOtherApp", 0) != 0;
}

void CDruvexDlg::SavePreferences() {
  UpdateData(true);
  platform::RegKey key;
  if (key.Create(PreferencesKey()) != platform::kRegSuccess) return;
  // Each write stands on its own; a failed one does not stop the others.
  key.SetDword("CheckPeriodNum", static_cast<std::uint32_t>(NumberOf(checkPeriodNumText)));
  key.SetDword("CheckPeriodCombo", 0);
  key.SetDword("AccelerateN", static_cast<std::uint32_t>(NumberOf(accelerateNText)));
}

void CDruvexDlg::WriteNetworkPreference() {
  platform::RegKey key;
  if (key.Create(PreferencesKey()) != platform::kRegSuccess) return;
  key.SetDword("Network", static_cast<std::uint32_t>(networkIndex));
}
