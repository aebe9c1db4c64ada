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
// The text is UTF-8 here (a file in UTF-16LE is converted on its way in and
// out, see text_encoding.h). Sections of other roots ([HKEY_LOCAL_MACHINE\…]),
// deletion headers ([-HKEY_…]) and deletion lines ("x"=-) belong to other
// programs: they are kept byte for byte where they were, and never read as
// values. A REG_SZ is written as a quoted text when it is one
// zero-terminated line of valid UTF-8; any other data, and every other type,
// is written as hex(type) bytes, so every value round-trips exactly.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace platform {

// A line of the file kept as it stands, placed before the item at `before`.
struct KeptText {
  std::size_t before = 0;
  std::string text;  // with its line ending, when it had one
};

struct HiveKey {
  std::string path;  // "SOFTWARE\Brivanta", without the root
  std::vector<std::pair<std::string, RegValue>> values;
  std::vector<KeptText> kept;  // deletion lines, before the value at `before`

  const RegValue* Find(std::string_view name) const;
  void Set(std::string_view name, RegValue value);
  bool Erase(std::string_view name);
};

class Hive {
 public:
  HiveKey* Find(std::string_view path);
  const HiveKey* Find(std::string_view path) const;
  // A key exists when it was written or created, or when one below it was.
  bool Exists(std::string_view path) const;
  // The key, created with its missing parents when needed.
  HiveKey& Ensure(std::string_view path);
  // Another program's section, kept before the key that comes next.
  void Keep(std::string text);

  const std::vector<HiveKey>& keys() const { return keys_; }  // in file order
  const std::vector<KeptText>& kept() const { return kept_; }  // before the key at `before`
  std::string line_end = "\n";  // that of the file it was read from

 private:
  std::vector<HiveKey> keys_;
  std::vector<KeptText> kept_;
  // Each key's place in keys_, by lower-case path: a file of many sections
  // is read in linear time.
  std::unordered_map<std::string, std::size_t> index_;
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

}  // namespace platform
