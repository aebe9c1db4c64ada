// Access to the program's settings file: an INI file next to the executable,
// with the executable's name and the extension ".ini".
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

class CIniFile {
 public:
  // The room the path of the settings file has, its terminating zero
  // included. An executable whose settings path would not fit has no
  // settings file: reads give the defaults and writes do nothing.
  static constexpr std::size_t kPathCapacity = 500;

  // The settings file of the running executable.
  CIniFile();
  // The settings file of the executable at exePath.
  explicit CIniFile(std::string_view exePath);
  virtual ~CIniFile() = default;

  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  // The settings path for an executable path: the extension of the file
  // name (from its last '.') is replaced by ".ini", or ".ini" is added when
  // the name has none; a '.' in a folder name is not an extension. Empty
  // when the result, or the executable path itself, does not fit.
  static std::string IniPathFor(std::string_view exePath);

  // Copies the key's text (the default when the key is absent) into out,
  // cut to out.size() - 1 and zero-terminated; the count copied.
  std::size_t ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultText, std::span<char> out) const;
  bool WriteString(std::string_view section, std::string_view key, std::string_view text) const;

  int ReadInt(std::string_view section, std::string_view key, int defaultValue) const;
  bool WriteInt(std::string_view section, std::string_view key, int value) const;

  // Unsigned base-10 text: leading blanks skipped, digits up to the first
  // non-digit, none gives 0, beyond 32 bits saturates.
  unsigned ReadUnsigned(std::string_view section, std::string_view key,
                        unsigned defaultValue) const;
  bool WriteUnsigned(std::string_view section, std::string_view key, unsigned value) const;

  // Full path of the settings file; empty when there is none.
  std::string iniPath;
};
