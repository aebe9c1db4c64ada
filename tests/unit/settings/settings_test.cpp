// The settings record: what a start reads, what an exit writes back, and
// that nothing but the 25 values ever changes in the file.
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "unit/settings/ini_test_support.h"

namespace {

namespace fs = std::filesystem;
using ini_test::ReadFile;
using ini_test::TempDir;
using ini_test::WriteFile;
using namespace std::string_literals;

// The five sections; IsAddedLine accepts only these headers, spelled exactly so, as lines a save
// may add.
constexpr std::array<const char*, 5> kSections = {"main", "filters", "mainwindow", "list", "log"};
// The 25 keys, in lower case because OurKeyPrefix lowers a line's key before looking it up.
constexpr std::array<const char*, 25> kKeys = {
    "alwaysontop", "nsresolve", "portresolve", "idleseconds", "filtertcp",
    "filterudp",   "filtericmp", "status",     "top",         "bottom",
    "left",        "right",      "srcaddr",    "destaddr",    "srcport",
    "destport",    "proto",      "traffic",    "bs",          "abs",
    "uselogfile",  "autodelete", "mbdelete",   "logtype",     "logfile"};

// The exact text a save writes when there was no file: sections in this order, each after the
// first set off by a blank line, with the defaults and idleseconds in seconds.
const char* const kNewFile =
    "[main]\nalwaysontop=0\nnsresolve=0\nportresolve=0\nidleseconds=10\n"
    "\n[filters]\nfiltertcp=0\nfilterudp=0\nfiltericmp=0\n"
    "\n[mainwindow]\nstatus=-1\ntop=-1\nbottom=-1\nleft=-1\nright=-1\n"
    "\n[list]\nsrcaddr=120\ndestaddr=120\nsrcport=80\ndestport=80\nproto=50\ntraffic=100\n"
    "bs=80\nabs=80\n"
    "\n[log]\nuselogfile=0\nautodelete=0\nmbdelete=1\nlogtype=0\nlogfile=\n";

// --- A check, independent of the writer, that a save changed nothing but
// --- the values of the program's keys and added only what was missing.

std::vector<std::string> SplitKeepingEndings(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t lf = text.find('\n', pos);
    // Each line keeps its '\n' and any '\r' before it, and a last line without a newline is kept
    // as it stands: "a\r\nb" splits into "a\r\n" and "b"; empty text gives no lines.
    std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

std::string Lower(std::string s) {
  // Cast to unsigned char first, since std::tolower must not get a negative char and the garbage
  // input holds bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string TrimBlanks(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  std::size_t e = s.find_last_not_of(" \t\r\n");
  // An all-blank string has no first non-blank character, so it trims to empty.
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The text of a line of one of our keys up to its value ("  Top = "), or
// nothing for any other line.
std::optional<std::string> OurKeyPrefix(const std::string& line) {
  std::string body = TrimBlanks(line);
  if (body.empty() || body[0] == '[' || body[0] == ';' || body[0] == '#') return std::nullopt;
  // The '=' is looked up in the untrimmed line, so the prefix keeps the key's leading blanks.
  std::size_t eq = line.find('=');
  if (eq == std::string::npos) return std::nullopt;
  // The key matches regardless of case and of blanks around it.
  std::string key = Lower(TrimBlanks(line.substr(0, eq)));
  if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end()) return std::nullopt;
  std::size_t v = line.find_first_not_of(" \t", eq + 1);
  // The prefix runs past the blanks after '=', so "  Top = 5\n" gives "  Top = "; an empty value
  // stops at the line ending, so "k=\n" gives "k=".
  return line.substr(0, v == std::string::npos ? line.size() : v);
}

bool IsAddedLine(const std::string& line) {
  std::string body = TrimBlanks(line);
  // A save may add blank lines, lines of our keys and the bare headers of our sections, nothing
  // else.
  if (body.empty() || OurKeyPrefix(line)) return true;
  for (const char* s : kSections) {
    if (body == "["s + s + "]") return true;
  }
  return false;
}

std::string WithoutEnding(const std::string& line) {
  std::string s = line;
  if (!s.empty() && s.back() == '\n') s.pop_back();
  // Removes one LF, then one CR, so both LF and CRLF lines lose their ending.
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

::testing::AssertionResult OnlySettingsChanged(const std::string& before,
                                               const std::string& after) {
  // Each old line is looked for, in order, among the new lines; new lines skipped on the way must
  // be ones a save may add, and an old line with no match fails the check.
  std::vector<std::string> old = SplitKeepingEndings(before);
  std::vector<std::string> now = SplitKeepingEndings(after);
  std::size_t j = 0;
  for (std::size_t i = 0; i < old.size(); ++i) {
    const std::string& b = old[i];
    // The split never gives an empty line, so b.back() exists; only the last line can lack an
    // ending.
    bool lastWithoutEnding = i + 1 == old.size() && b.back() != '\n';
    for (;; ++j) {
      if (j == now.size()) {
        return ::testing::AssertionFailure() << "line " << i + 1 << " is gone: " << b.substr(0, 80);
      }
      const std::string& a = now[j];
      // The old last line had no ending and may gain any, so its ending is not compared.
      bool sameEnding = lastWithoutEnding || a.substr(WithoutEnding(a).size()) ==
                                                 b.substr(WithoutEnding(b).size());
      // Unchanged, or the old last line now with an ending added.
      if (a == b || (lastWithoutEnding && WithoutEnding(a) == b)) break;
      std::optional<std::string> pb = OurKeyPrefix(b);
      // The same key of ours, with its spelling and spacing up to the value kept and the same
      // ending: only the value changed.
      if (pb && sameEnding && OurKeyPrefix(a) == pb && a.starts_with(*pb)) break;
      if (!IsAddedLine(a)) {
        return ::testing::AssertionFailure()
               << "line " << i + 1 << " became " << a.substr(0, 80) << " (was "
               << b.substr(0, 80) << ")";
      }
    }
    // Steps past the new line that matched, so it cannot match a second old line.
    ++j;
  }
  // New lines after the last match must also be ones a save may add.
  for (; j < now.size(); ++j) {
    if (!IsAddedLine(now[j])) {
      return ::testing::AssertionFailure() << "foreign line added: " << now[j].substr(0, 80);
    }
  }
  return ::testing::AssertionSuccess();
}

// --- Fixture: an executable path in a scratch folder and its settings file.

class SettingsTest : public ::testing::Test {
 protected:
  TempDir dir;
  // With no extension, the settings path is this path with ".ini" appended.
  std::string exe = dir / "brivanta";
  std::string ini = dir / "brivanta.ini";

  std::optional<std::string> Stored(const char* section, const char* key) const {
    // Read straight from the file with the profile functions; std::nullopt when the key is absent.
    return platform::profile::ReadValue(ini, section, key);
  }
  // Loads, then saves as a normal exit would.
  void StartAndExit() { CSettings{exe}; }
};

TEST_F(SettingsTest, NoFileGivesDefaultsAndExitWritesAllKeysInOrder) {
  {
    // The inner braces end s, and ending it is what saves the file.
    CSettings s{exe};
    EXPECT_EQ(s.iniPath, ini);
    // idleseconds defaults to 10 seconds, held as 10000 milliseconds.
    EXPECT_EQ(s.idleMilliseconds, 10000u);
    EXPECT_EQ(s.windowStatus, -1);
    EXPECT_EQ(s.listTraffic, 100);
    EXPECT_EQ(s.mbDelete, 1);
    EXPECT_EQ(s.logFile, "");
    EXPECT_FALSE(fs::exists(ini));  // nothing is written before the exit
  }
  EXPECT_EQ(ReadFile(ini), kNewFile);
  StartAndExit();
  // A second run over its own output writes the same bytes.
  EXPECT_EQ(ReadFile(ini), kNewFile);
}

TEST_F(SettingsTest, FieldsHoldWhatTheFileSays) {
  // Header and key names in other case are still matched, and each key holds its own value so a
  // field read from the wrong key would show.
  WriteFile(ini,
            "[MAIN]\nAlwaysOnTop=1\nnsresolve=2\nportresolve=3\nidleseconds=4\n"
            "[filters]\nfiltertcp=5\nfilterudp=6\nfiltericmp=7\n"
            "[mainwindow]\nstatus=8\ntop=9\nbottom=10\nleft=11\nright=12\n"
            "[list]\nsrcaddr=13\ndestaddr=14\nsrcport=15\ndestport=16\nproto=17\n"
            "traffic=18\nbs=19\nabs=20\n"
            "[log]\nuselogfile=21\nautodelete=22\nmbdelete=23\nlogtype=4\nlogfile=/var/log/x\n");
  CSettings s{exe};
  const std::vector<int> got = {
      s.alwaysOnTop, s.nsResolve,   s.portResolve, static_cast<int>(s.idleMilliseconds),
      s.filterTcp,   s.filterUdp,   s.filterIcmp,  s.windowStatus,
      s.windowTop,   s.windowBottom, s.windowLeft,  s.windowRight,
      s.listSrcAddr, s.listDestAddr, s.listSrcPort, s.listDestPort,
      s.listProto,   s.listTraffic, s.listBs,      s.listAbs,
      s.useLogFile,  s.autoDelete,  s.mbDelete,    s.logType};
  // idleseconds 4 is held as 4000 milliseconds.
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4000, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                   17, 18, 19, 20, 21, 22, 23, 4}));
  EXPECT_EQ(s.logFile, "/var/log/x");
}

// One stored value, what the start makes of it, and what the exit writes.
struct ValueCase {
  const char* name;
  const char* section;
  const char* key;
  std::optional<std::string> stored;  // nothing: the key is absent
  std::string written;
  std::function<bool(const CSettings&)> loaded;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class SettingsValueTest : public SettingsTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SettingsValueTest, IsNormalisedByOneRun) {
  const ValueCase& c = GetParam();
  // With a stored value the file holds only that key; without one no file exists before the run.
  if (c.stored) WriteFile(ini, "["s + c.section + "]\n" + c.key + "=" + *c.stored + "\n");
  {
    CSettings s{exe};
    EXPECT_TRUE(c.loaded(s));
  }
  EXPECT_EQ(Stored(c.section, c.key), c.written);
}

// 300 bytes, longer than the 259 a log file path keeps.
const std::string k300(300, 'L');

// The cases show the ranges kept: mbdelete 1 and 999 stay while 0, 1000 and negatives become 1,
// and logtype 0 and 6 stay while 7 and -1 become 0; 4294967297 saturates and is reset too.
// idleseconds is read as unsigned text, so empty or letters give 0, not the default. 4294968
// seconds is 4294968000 ms, past 4294967295, so the field stops at 4294967295 and writes back
// 4294967295 / 1000 = 4294967 seconds.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SettingsValueTest,
    ::testing::Values(
        ValueCase{"mbdelete_0", "log", "mbdelete", "0", "1",
                  [](const CSettings& s) { return s.mbDelete == 1; }},
        ValueCase{"mbdelete_negative", "log", "mbdelete", "-5", "1",
                  [](const CSettings& s) { return s.mbDelete == 1; }},
        ValueCase{"mbdelete_1000", "log", "mbdelete", "1000", "1",
                  [](const CSettings& s) { return s.mbDelete == 1; }},
        ValueCase{"mbdelete_999", "log", "mbdelete", "999", "999",
                  [](const CSettings& s) { return s.mbDelete == 999; }},
        ValueCase{"mbdelete_1", "log", "mbdelete", "1", "1",
                  [](const CSettings& s) { return s.mbDelete == 1; }},
        ValueCase{"mbdelete_beyond_32_bits", "log", "mbdelete", "4294967297", "1",
                  [](const CSettings& s) { return s.mbDelete == 1; }},
        ValueCase{"logtype_7", "log", "logtype", "7", "0",
                  [](const CSettings& s) { return s.logType == 0; }},
        ValueCase{"logtype_negative", "log", "logtype", "-1", "0",
                  [](const CSettings& s) { return s.logType == 0; }},
        ValueCase{"logtype_0", "log", "logtype", "0", "0",
                  [](const CSettings& s) { return s.logType == 0; }},
        ValueCase{"logtype_6", "log", "logtype", "6", "6",
                  [](const CSettings& s) { return s.logType == 6; }},
        ValueCase{"idleseconds_absent", "main", "idleseconds", std::nullopt, "10",
                  [](const CSettings& s) { return s.idleMilliseconds == 10000u; }},
        ValueCase{"idleseconds_empty", "main", "idleseconds", "", "0",
                  [](const CSettings& s) { return s.idleMilliseconds == 0u; }},
        ValueCase{"idleseconds_letters", "main", "idleseconds", "abc", "0",
                  [](const CSettings& s) { return s.idleMilliseconds == 0u; }},
        ValueCase{"idleseconds_digits_then_letters", "main", "idleseconds", "12abc", "12",
                  [](const CSettings& s) { return s.idleMilliseconds == 12000u; }},
        ValueCase{"idleseconds_largest", "main", "idleseconds", "4294967", "4294967",
                  [](const CSettings& s) { return s.idleMilliseconds == 4294967000u; }},
        // Beyond 32 bits of milliseconds: the largest that fits, not a wrap.
        ValueCase{"idleseconds_saturates", "main", "idleseconds", "4294968", "4294967",
                  [](const CSettings& s) { return s.idleMilliseconds == 4294967295u; }},
        ValueCase{"idleseconds_huge", "main", "idleseconds", "99999999999999", "4294967",
                  [](const CSettings& s) { return s.idleMilliseconds == 4294967295u; }},
        ValueCase{"int_text", "list", "proto", "x9", "0",
                  [](const CSettings& s) { return s.listProto == 0; }},
        ValueCase{"int_leading_digits", "list", "proto", "75%", "75",
                  [](const CSettings& s) { return s.listProto == 75; }},
        ValueCase{"logfile_cut", "log", "logfile", k300, k300.substr(0, 259),
                  [](const CSettings& s) { return s.logFile == k300.substr(0, 259); }},
        ValueCase{"logfile_kept", "log", "logfile", "/home/zoë/brivanta.log",
                  "/home/zoë/brivanta.log",
                  [](const CSettings& s) { return s.logFile == "/home/zoë/brivanta.log"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, UnknownKeysSectionsAndCommentsSurviveTheSave) {
  const std::string before =
      "; written by hand\n[main]\nalwaysontop=1\ntheme=dark\n\n# old stuff\n[plugins]\n"
      "a=1\n[log]\nmbdelete=0\n";
  WriteFile(ini, before);
  StartAndExit();
  std::string after = ReadFile(ini);
  EXPECT_TRUE(OnlySettingsChanged(before, after));
  for (const char* kept : {"; written by hand\n", "theme=dark\n", "# old stuff\n",
                           "[plugins]\na=1\n", "alwaysontop=1\n", "mbdelete=1\n"}) {
    EXPECT_NE(after.find(kept), std::string::npos) << kept;
  }
}

TEST_F(SettingsTest, KeyEditedWhileRunningIsPutBack) {
  WriteFile(ini, "[list]\nproto=33\n");
  {
    CSettings s{exe};
    // Edited by another writer while s is alive.
    ASSERT_TRUE(platform::profile::WriteString(ini, "list", "proto", "44"));
    ASSERT_TRUE(platform::profile::WriteString(ini, "list", "extra", "kept"));
  }
  // The save writes back what was loaded, undoing the edit to proto, yet keeps the key added
  // meanwhile, so it works on the file as it stands at exit.
  EXPECT_EQ(Stored("list", "proto"), "33");
  EXPECT_EQ(Stored("list", "extra"), "kept");
}

TEST_F(SettingsTest, ReadOnlyFileIsReadAndLeftUnchanged) {
  const std::string before = "[log]\nmbdelete=5000\nlogtype=3\n";
  WriteFile(ini, before);
  fs::permissions(ini, fs::perms::owner_read);
  {
    CSettings s{exe};
    // 5000 is out of range, so the field is reset even though the file cannot be corrected.
    EXPECT_EQ(s.mbDelete, 1);
    EXPECT_EQ(s.logType, 3);
  }
  EXPECT_EQ(ReadFile(ini), before);
}

TEST(SettingsWithoutPath, KeepsDefaultsAndWritesNothing) {
  TempDir dir;
  // Deep enough that the settings path has no room for ".ini".
  fs::path folder = dir.path() / std::string(200, 'a') / std::string(200, 'b');
  fs::create_directories(folder);
  std::string exe = (folder / std::string(100, 'c')).string();
  // At 496 bytes or more, appending ".ini" gives 500 or more, which with the terminating zero does
  // not fit.
  ASSERT_GE(exe.size(), 496u);
  WriteFile(exe + ".ini", "[log]\nlogtype=5\n");  // the file it would have used
  {
    CSettings s{exe};
    EXPECT_EQ(s.iniPath, "");
    // The file next to it is not read: logtype stays at its default 0, not 5.
    EXPECT_EQ(s.logType, 0);
    EXPECT_EQ(s.windowTop, -1);
  }
  EXPECT_EQ(ReadFile(exe + ".ini"), "[log]\nlogtype=5\n");
  // The save created nothing: the folder holds only the file written above.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// --- Bad input: each file is read without harm, the save touches only the
// --- 25 values, and a second run changes nothing more.

struct BadCase {
  const char* name;
  std::string text;
  std::function<bool(const CSettings&)> loaded;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

std::string Garbage() {
  // A fixed seed makes every run see the same bytes.
  std::mt19937 rng(20261212);
  std::string s;
  // The s suffix keeps the NUL inside the alphabet, where it would otherwise end the literal.
  const std::string alphabet = "[]=;#\r\n \t\0abcdemainlogtype"s;
  for (int i = 0; i < 20000; ++i) {
    // Every third byte comes from INI punctuation and letters of our names, so headers and key
    // lines turn up among arbitrary bytes.
    s.push_back(i % 3 == 0 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng()));
  }
  return s;
}

// A sample of seven fields at their defaults.
bool AllDefaults(const CSettings& s) {
  return s.alwaysOnTop == 0 && s.idleMilliseconds == 10000u && s.windowTop == -1 &&
         s.listSrcAddr == 120 && s.mbDelete == 1 && s.logType == 0 && s.logFile.empty();
}

class SettingsBadInputTest : public SettingsTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(SettingsBadInputTest, IsReadAndOnlyTheValuesChange) {
  const BadCase& c = GetParam();
  WriteFile(ini, c.text);
  {
    CSettings s{exe};
    EXPECT_TRUE(c.loaded(s));
  }
  std::string once = ReadFile(ini);
  EXPECT_TRUE(OnlySettingsChanged(c.text, once));
  // A second run must leave the once-saved file exactly as it was.
  StartAndExit();
  EXPECT_EQ(ReadFile(ini), once);
}

// Of note: a value ends at a NUL, so logfile is "/tmp/a" and "log\0type" is not logtype; a
// one-megabyte line does not stop later keys being read; logfile keeps only its first 259 bytes;
// the first of duplicate keys wins, while a key only in a later duplicate section is still read.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsBadInputTest,
    ::testing::Values(
        BadCase{"binary_garbage", Garbage(), [](const CSettings&) { return true; }},
        BadCase{"nul_bytes", "[log]\nlogfile=/tmp/a\0/b\nlog\0type=3\nlogtype=2\n"s,
                [](const CSettings& s) { return s.logFile == "/tmp/a" && s.logType == 2; }},
        BadCase{"one_megabyte_line",
                "[main]\nnsresolve=4\nnote=" + std::string(1 << 20, 'z') + "\nalwaysontop=3\n",
                [](const CSettings& s) { return s.nsResolve == 4 && s.alwaysOnTop == 3; }},
        BadCase{"one_megabyte_logfile", "[log]\nlogfile=" + std::string(1 << 20, 'q') + "\n",
                [](const CSettings& s) { return s.logFile == std::string(259, 'q'); }},
        BadCase{"no_trailing_newline", "[log]\nlogtype=3",
                [](const CSettings& s) { return s.logType == 3; }},
        BadCase{"crlf", "[main]\r\nportresolve=6\r\n[mine]\r\nx=y\r\n",
                [](const CSettings& s) { return s.portResolve == 6; }},
        BadCase{"unclosed_header", "[list\nproto=9\n[log]\n",
                [](const CSettings& s) { return s.listProto == 9; }},
        BadCase{"duplicate_keys", "[list]\nbs=1\nbs=2\nBS=3\n",
                [](const CSettings& s) { return s.listBs == 1; }},
        BadCase{"duplicate_sections", "[list]\nbs=1\n[other]\n[LIST]\nbs=2\nabs=7\n",
                [](const CSettings& s) { return s.listBs == 1 && s.listAbs == 7; }},
        BadCase{"keys_before_any_section", "top=5\nlogtype=4\n[mainwindow]\nleft=6\n",
                [](const CSettings& s) {
                  // Keys before any header belong to no section, so top and logtype keep their
                  // defaults.
                  return s.windowTop == -1 && s.logType == 0 && s.windowLeft == 6;
                }},
        BadCase{"text_in_integer_keys",
                "[mainwindow]\ntop=12px\nleft=px\nright=-\nstatus= -3 \n[main]\nidleseconds=-5\n",
                [](const CSettings& s) {
                  // Leading digits are taken: "12px" is 12, "px" and "-" are 0, " -3 " is -3;
                  // idleseconds takes no sign, so "-5" is 0.
                  return s.windowTop == 12 && s.windowLeft == 0 && s.windowRight == 0 &&
                         s.windowStatus == -3 && s.idleMilliseconds == 0u;
                }},
        BadCase{"spaces_and_case", "  [ Log ]  \n  LogType = 5  \n",
                [](const CSettings& s) { return s.logType == 5; }},
        BadCase{"empty_file", "", AllDefaults}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
