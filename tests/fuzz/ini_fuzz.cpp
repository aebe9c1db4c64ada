// Fuzzes the settings file reader and writer.
//
// The in-memory text rules take any bytes and a few writes; each write must
// keep every other line as it was, leave every other key's value alone and
// make its own key read back as written. One input in thirty-two also goes
// through the file layer and the settings record: load, save, and a second
// run that must change nothing.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.h"
#include "platform/profile_text.h"
#include "platform/utf8.h"
#include "settings/Settings.h"

namespace {

namespace pt = platform::profile_text;

#define FUZZ_CHECK(cond)                                                     \
  do {                                                                       \
    if (!(cond)) {                                                           \
      std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #cond); \
      std::abort();                                                          \
    }                                                                        \
  } while (0)

// Names that the inputs pick from, so writes often hit existing lines;
// random names are mixed in as well.
constexpr std::array<std::string_view, 10> kSections = {
    "main", "MAIN", "log", "list", "a", " a", "x]", "", "mainwindow", "filters"};
constexpr std::array<std::string_view, 10> kKeys = {
    "logfile", "LogType", "k", "idleseconds", "=", "[k", ";c", "top", "", "bs"};

std::string PickName(FuzzedDataProvider& in, const auto& names) {
  if (in.ConsumeBool()) return std::string(names[in.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)]);
  return in.ConsumeRandomLengthString(12);
}

std::string_view TrimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The lines of a text without their endings.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t lf = text.find('\n', pos);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(pos, end - pos);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    pos = lf == std::string_view::npos ? text.size() : lf + 1;
  }
  return out;
}

// Only the key's line may differ (a replacement), or lines were only added.
void CheckOtherLinesKept(std::string_view before, std::string_view after, bool replaced) {
  std::vector<std::string_view> old = Lines(before);
  std::vector<std::string_view> now = Lines(after);
  if (replaced) {
    FUZZ_CHECK(old.size() == now.size());
    int differing = 0;
    for (std::size_t i = 0; i < old.size(); ++i) differing += old[i] != now[i];
    FUZZ_CHECK(differing <= 1);
    return;
  }
  // A last line without an ending gains one; a CR at its end then becomes
  // part of that ending.
  const bool lastOpen = !before.empty() && before.back() != '\n';
  std::size_t j = 0;
  for (std::size_t i = 0; i < old.size(); ++i, ++j) {
    std::string_view line = old[i];
    std::string_view closed = line;
    if (lastOpen && i + 1 == old.size() && closed.ends_with('\r')) closed.remove_suffix(1);
    while (j < now.size() && now[j] != line && now[j] != closed) ++j;
    FUZZ_CHECK(j < now.size());
  }
}

void FuzzText(FuzzedDataProvider& in, std::string text) {
  const int writes = in.ConsumeIntegralInRange(0, 6);
  for (int w = 0; w < writes; ++w) {
    std::string section = PickName(in, kSections);
    std::string key = PickName(in, kKeys);
    std::string value = in.ConsumeRandomLengthString(40);
    std::string probeSection = PickName(in, kSections);
    std::string probeKey = PickName(in, kKeys);

    std::optional<std::string> had = pt::FindValue(text, section, key);
    std::optional<std::string> probeBefore = pt::FindValue(text, probeSection, probeKey);
    std::optional<std::string> out = pt::SetValue(text, section, key, value);
    bool valid = pt::IsValidSectionName(section) && pt::IsValidKeyName(key) && pt::IsValidValue(value);
    FUZZ_CHECK(out.has_value() == valid);
    if (!out) continue;

    FUZZ_CHECK(pt::FindValue(*out, section, key) == std::string(TrimBlanks(value)));
    if (!(SameName(probeSection, section) && SameName(probeKey, key))) {
      FUZZ_CHECK(pt::FindValue(*out, probeSection, probeKey) == probeBefore);
    }
    CheckOtherLinesKept(text, *out, had.has_value());
    text = std::move(*out);
  }
  (void)pt::ParseInt(text.substr(0, 30));
  (void)pt::ParseUnsigned(text.substr(0, 30));
}

// A cut never ends inside a well-formed UTF-8 character and takes at most
// three bytes back.
void FuzzCut(FuzzedDataProvider& in, std::string_view text) {
  std::size_t limit = in.ConsumeIntegralInRange<std::size_t>(0, text.size() + 2);
  std::size_t n = platform::utf8::CutLength(text, limit);
  FUZZ_CHECK(n <= limit && n <= text.size());
  FUZZ_CHECK(n == text.size() || n + 3 >= limit);
  if (n < text.size() && n < limit) {
    // Something was dropped before the limit: it must be a character's start.
    unsigned char lead = static_cast<unsigned char>(text[n]);
    FUZZ_CHECK(lead >= 0xC0 && lead <= 0xF7);
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Load and save through the real files; a second run must find nothing to
// change, and the file still parses to the values the first run held.
void FuzzSettingsFile(const std::string& text) {
  // One scratch folder per run, removed when the fuzzer exits.
  struct Scratch {
    std::filesystem::path path;
    Scratch() {
      std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                       ? std::filesystem::path("/dev/shm")
                                       : std::filesystem::temp_directory_path();
      path = base / ("brv-ini-fuzz-" + std::to_string(::getpid()));
      std::filesystem::create_directories(path);
    }
    ~Scratch() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Scratch scratch;
  const std::filesystem::path& dir = scratch.path;
  const std::string exe = (dir / "brivanta").string();
  const std::string ini = (dir / "brivanta.ini").string();
  {
    std::ofstream f(ini, std::ios::binary | std::ios::trunc);
    f << text;
  }
  std::string logFile;
  int logType = 0;
  {
    CSettings s{exe};
    FUZZ_CHECK(s.mbDelete >= 1 && s.mbDelete <= 999);
    FUZZ_CHECK(s.logType >= 0 && s.logType <= 6);
    FUZZ_CHECK(s.logFile.size() < CSettings::kLogFileCapacity);
    logFile = s.logFile;
    logType = s.logType;
  }
  const std::string once = ReadFile(ini);
  {
    CSettings s{exe};
    FUZZ_CHECK(s.logFile == logFile);
    FUZZ_CHECK(s.logType == logType);
  }
  FUZZ_CHECK(ReadFile(ini) == once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // The file round costs some hundred times the text round: one input in
  // thirty-two takes it, so most of the time goes to the text rules.
  const bool throughFiles = in.ConsumeIntegral<std::uint8_t>() < 8;
  std::string text = in.ConsumeRandomLengthString(4096);
  FuzzCut(in, text);
  if (throughFiles) FuzzSettingsFile(text);
  FuzzText(in, std::move(text));
  return 0;
}
