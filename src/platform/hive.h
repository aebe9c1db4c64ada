// A registry hive held in memory, and its text form.
//
// The text form is that of a registry export, so a person (or an installer)
// can read and edit it:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\SOFTWARE\Brivanta]
//   "CheckPeriodNum"=dword:0000000c
//   "Install Path"="/opt/quorvel"
//   "Odd"=hex(1):41,42,00
//
// The file is UTF-8. A REG_SZ is written as a quoted text when it is one
// zero-terminated line of valid UTF-8; any other data, and every other type,
// is written as hex(type) bytes, so every value round-trips exactly.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace platform {

struct HiveKey {
  std::string path;  // "SOFTWARE\Brivanta", without the root
  std::vector<std::pair<std::string, RegValue>> values;

  const RegValue* Find(std::string_view name) const;
  void Set(std::string_view name, RegValue value);
  bool Erase(std::string_view name);
};

struct Hive {
  std::vector<HiveKey> keys;  // in file order

  HiveKey* Find(std::string_view path);
  const HiveKey* Find(std::string_view path) const;
  // A key exists when it was written or created, or when one below it was.
  bool Exists(std::string_view path) const;
  // The key, created with its missing parents when needed.
  HiveKey& Ensure(std::string_view path);
};

struct ParsedHive {
  Hive hive;
  // False when some line could not be understood: `hive` then holds what came
  // before that line, and the text must not be replaced by a rewrite of it.
  bool complete = true;
  std::size_t bad_line = 0;  // 1-based, when !complete
};

ParsedHive ParseHive(std::string_view text);
std::string FormatHive(const Hive& hive);

// Whether a key path or a value name can be stored in the text form:
// valid UTF-8 without control characters; a key path also needs non-empty
// components.
bool IsStorableKeyPath(std::string_view path);
bool IsStorableValueName(std::string_view name);
bool IsValidUtf8(std::string_view text);

}  // namespace platform
