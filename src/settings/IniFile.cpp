/*
 * Maps an executable's path to a settings file beside it and reads and writes text and numbers in
 * that file, keyed by section and key. Both constructors compute iniPath once through IniPathFor.
 * Every read and write first checks that iniPath is not empty: without it, reads return the
 * caller's default and writes return false without touching any file. Numbers are stored as
 * decimal text.
 */
#include "settings/IniFile.h"

#include <string>

#include "platform/module.h"
#include "platform/profile.h"
#include "platform/profile_text.h"

CIniFile::CIniFile() : iniPath(IniPathFor(platform::ModuleFileName())) {}

CIniFile::CIniFile(std::string_view exePath) : iniPath(IniPathFor(exePath)) {}

std::string CIniFile::IniPathFor(std::string_view exePath) {
  constexpr std::string_view kExtension = ".ini";
  // A path that does not fit whole would name some other file.
  if (exePath.empty() || exePath.size() >= kPathCapacity) return {};
  // The extension is cut only when the last '.' comes after the last separator: with '\' as
  // separator, "C:\app\prog.exe" becomes "C:\app\prog.ini", while "C:\app.v1\prog" keeps its whole
  // name and becomes "C:\app.v1\prog.ini".
  std::size_t dot = exePath.rfind('.');
  std::size_t slash = exePath.rfind(platform::PathSeparator());
  std::string_view base = exePath;
  if (dot != std::string_view::npos && (slash == std::string_view::npos || slash < dot)) {
    base = exePath.substr(0, dot);
  }
  // With room for 500 including the zero, a base of 495 characters gives 499 and fits, while 496
  // gives 500 and is refused.
  if (base.size() + kExtension.size() >= kPathCapacity) return {};
  return std::string(base) + std::string(kExtension);
}

std::size_t CIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultText, std::span<char> out) const {
  if (iniPath.empty()) {
    // No settings file: the default, cut as a read would cut it.
    return platform::profile::CopyCut(defaultText, out);
  }
  return platform::profile::ReadString(iniPath, section, key, defaultText, out);
}

bool CIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view text) const {
  return !iniPath.empty() && platform::profile::WriteString(iniPath, section, key, text);
}

int CIniFile::ReadInt(std::string_view section, std::string_view key, int defaultValue) const {
  if (iniPath.empty()) return defaultValue;
  return platform::profile::ReadInt(iniPath, section, key, defaultValue);
}

bool CIniFile::WriteInt(std::string_view section, std::string_view key, int value) const {
  // The number goes through the text write, so a missing settings file gives false here as well.
  return WriteString(section, key, std::to_string(value));
}

unsigned CIniFile::ReadUnsigned(std::string_view section, std::string_view key,
                                unsigned defaultValue) const {
  // Read as text with the default's own text, so an absent key and a
  // present one go through the same conversion.
  char buf[500];
  std::string defaultText = std::to_string(defaultValue);
  // The returned count is not used: a stored value longer than 499 bytes is cut to fit buf before
  // it is parsed.
  ReadString(section, key, defaultText, buf);
  return platform::profile_text::ParseUnsigned(buf);
}

bool CIniFile::WriteUnsigned(std::string_view section, std::string_view key,
                             unsigned value) const {
  return WriteString(section, key, std::to_string(value));
}
