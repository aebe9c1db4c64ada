// The program's settings: 25 values kept in the settings file, loaded when
// the object is made and written back, all of them, when it goes. The
// process has one, theSettings, made before the application initialises
// and destroyed after the main window has ended.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/IniFile.h"

class CSettings : public CIniFile {
 public:
  // "logfile" holds at most this many bytes less one (the zero of the
  // buffer it was made for).
  static constexpr std::size_t kLogFileCapacity = 260;

  // Loads the settings file of the running executable.
  CSettings();
  // Loads the settings file of the executable at exePath.
  explicit CSettings(std::string_view exePath);
  // Writes every value back.
  ~CSettings() override;

  std::int32_t alwaysOnTop = 0;
  std::int32_t nsResolve = 0;
  std::int32_t portResolve = 0;
  std::uint32_t idleMilliseconds = 10000;  // the file holds seconds
  std::int32_t filterUdp = 0;
  std::int32_t filterTcp = 0;
  std::int32_t filterIcmp = 0;
  std::int32_t windowStatus = -1;
  std::int32_t windowTop = -1;
  std::int32_t windowBottom = -1;
  std::int32_t windowLeft = -1;
  std::int32_t windowRight = -1;
  std::int32_t listSrcAddr = 120;
  std::int32_t listDestAddr = 120;
  std::int32_t listSrcPort = 80;
  std::int32_t listDestPort = 80;
  std::int32_t listProto = 50;
  std::int32_t listTraffic = 100;
  std::int32_t listBs = 80;
  std::int32_t listAbs = 80;
  std::int32_t useLogFile = 0;
  std::int32_t autoDelete = 0;
  std::int32_t mbDelete = 1;
  std::int32_t logType = 0;
  std::string logFile;

 private:
  void Load();
  void Save() const;
};

// Defined once, right after the application object, so that it is made
// after it and destroyed before it.
extern CSettings theSettings;
