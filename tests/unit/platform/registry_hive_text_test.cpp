// The hive's text form: what is written, what is read back, and how far a
// damaged file is read.
#include <gtest/gtest.h>

#include <string>

#include "platform/hive.h"

namespace platform {
namespace {

// Builds a DWORD value the same way the hive code does, so the tests can compare what is parsed
// back against it with ==.
RegValue Dword(std::uint32_t v) { return {RegType::kDword, DwordBytes(v)}; }
RegValue Text(std::string_view s) { return {RegType::kString, StringBytes(s)}; }
// Copies each char of the string verbatim into a std::byte and adds no terminating zero. This lets
// a test build values the other helpers would not make, such as a string without its zero or a
// two-byte DWORD.
RegValue Raw(RegType t, std::string_view bytes) {
  RegValue v{t, {}};
  for (char c : bytes) v.data.push_back(std::byte(static_cast<unsigned char>(c)));
  return v;
}

// The expected text starts with the version header, puts a blank line before each key section and
// adds the HKEY_CURRENT_USER root to each path. Values come out in the order they were set, which
// here is not alphabetical, and DWORDs are written as eight lowercase hex digits.
TEST(HiveText, FormatsLikeARegistryExport) {
  Hive hive;
  HiveKey& k = hive.Ensure("SOFTWARE\\Brivanta");
  k.Set("CheckPeriodNum", Dword(12));
  k.Set("CheckPeriodCombo", Dword(0));
  // The all-ones DWORD checks that every one of the eight digits is written, and that they are
  // lowercase.
  k.Set("AccelerateN", Dword(0xFFFFFFFF));
  // Quotes and backslashes in the text each get a backslash in front, as the last expected line
  // shows.
  hive.Ensure("SOFTWARE\\Quorvel").Set("Install Path", Text("/opt/Quorvel \"x\" \\y"));
  EXPECT_EQ(FormatHive(hive),
            "Windows Registry Editor Version 5.00\n"
            "\n[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n"
            "\"CheckPeriodNum\"=dword:0000000c\n"
            "\"CheckPeriodCombo\"=dword:00000000\n"
            "\"AccelerateN\"=dword:ffffffff\n"
            "\n[HKEY_CURRENT_USER\\SOFTWARE\\Quorvel]\n"
            "\"Install Path\"=\"/opt/Quorvel \\\"x\\\" \\\\y\"\n");
}

// Every value must come back exactly as it was set, whatever its bytes:
// values that a quoted text cannot carry go out as typed hex.
TEST(HiveText, EveryValueRoundTrips) {
  // Each case pairs a value name with a value and says what it exercises. The same name is then
  // used to find the value again after the round trip.
  const struct {
    const char* what;
    std::string name;
    RegValue value;
  } cases[] = {
      {"dword", "a", Dword(0x01020304)},
      {"text", "b", Text("plain text, with = and ; and ]")},
      {"utf-8 text", "c", Text("Ünïcødé ✓")},
      {"empty text", "d", Text("")},
      {"text without terminating zero", "e", Raw(RegType::kString, "abc")},
      {"text with inner zero", "f", Raw(RegType::kString, std::string("a\0b\0", 4))},
      {"text with newline", "g", Text("line1\nline2")},
      {"text not utf-8", "h", Text("\xff\xfe latin1 \xe9")},
      {"dword of wrong size", "i", Raw(RegType::kDword, "\x01\x02")},
      {"binary", "j", Raw(RegType::kBinary, std::string("\x00\xff\x10", 3))},
      {"empty binary", "k", Raw(RegType::kBinary, "")},
      {"odd type", "l", Raw(static_cast<RegType>(0x1234), "zz")},
      {"default value", "", Dword(7)},
      {"name with quote and backslash", "we\"ird\\name", Dword(1)},
  };
  Hive hive;
  // All cases go into one key, so a single format and parse covers them all. The default value
  // uses the empty name.
  for (const auto& c : cases) hive.Ensure("K\\Sub").Set(c.name, c.value);
  const ParsedHive parsed = ParseHive(FormatHive(hive));
  ASSERT_TRUE(parsed.complete) << "bad line " << parsed.bad_line << "\n" << FormatHive(hive);
  // The key was written as "K\\Sub" but is looked up as "k\\SUB", so the round trip also checks
  // that key paths match whatever their case.
  const HiveKey* key = parsed.hive.Find("k\\SUB");
  ASSERT_NE(key, nullptr);
  for (const auto& c : cases) {
    const RegValue* v = key->Find(c.name);
    ASSERT_NE(v, nullptr) << c.what;
    EXPECT_EQ(*v, c.value) << c.what;
  }
  // Nothing a value holds may break the line structure of the file.
  const std::string text = FormatHive(hive);
  // Case "g" holds a real newline. It must reach the file escaped or as hex, so its raw form never
  // shows up in the text.
  EXPECT_EQ(text.find("line1\nline2"), std::string::npos);
}

TEST(HiveText, ReadsWhatPeopleAndOtherToolsWrite) {
  // The input mixes the things a hand-written or tool-written file may hold: a UTF-8 byte-order
  // mark, the older REGEDIT4 header, comments, CRLF endings, spaces around "=" and trailing
  // spaces, a short dword, a hex list continued by a trailing backslash, "@" for the default
  // value, and a second name that differs only in case.
  const ParsedHive parsed = ParseHive(
      "\xEF\xBB\xBFREGEDIT4\r\n"
      "; written by an installer\r\n"
      "\r\n"
      "[HKCU\\SOFTWARE\\Quorvel]\r\n"
      "\"Install Path\" = \"/opt/q\"   \r\n"
      "\"Version\"=dword:7\r\n"
      "\"Blob\"=hex:00,01,\\\r\n"
      "  02,03\r\n"
      "@=\"default\"\r\n"
      "\"version\"=dword:00000008\r\n");
  ASSERT_TRUE(parsed.complete) << parsed.bad_line;
  const HiveKey* k = parsed.hive.Find("software\\quorvel");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(*k->Find("Install Path"), Text("/opt/q"));
  // "Version" and "version" name the same value because names match without regard to case, so the
  // later dword:8 replaces the earlier 7. That is also why the lookup works with "VERSION".
  EXPECT_EQ(*k->Find("VERSION"), Dword(8)) << "a later line replaces an earlier one";
  // The trailing backslash joins the next line onto the hex list, so the two lines give the four
  // bytes 00 01 02 03.
  EXPECT_EQ(*k->Find("Blob"), Raw(RegType::kBinary, std::string("\x00\x01\x02\x03", 4)));
  EXPECT_EQ(*k->Find(""), Text("default"));
}

// A damaged hive is read up to its first bad line, no further: values after
// that point might belong to a key whose header was lost.
TEST(HiveText, DamagedTextIsReadUpToTheFirstBadLine) {
  const std::string good = "[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\n\"CheckPeriodNum\"=dword:0000001e\n";
  const std::string after = "[HKEY_CURRENT_USER\\SOFTWARE\\Other]\n\"Network\"=dword:00000002\n";
  const struct {
    const char* what;
    std::string bad;
  } cases[] = {
      {"garbage line", "this is not a registry line\n"},
      {"missing closing bracket", "[HKEY_CURRENT_USER\\SOFTWARE\\Other\n"},
      {"1 MB line", std::string(1 << 20, 'x') + "\n"},
      {"1 MB quoted text never closed", "\"a\"=\"" + std::string(1 << 20, 'y') + "\n"},
      {"non-UTF-8 bytes", "\"Network\"=\"\xc0\xaf\"\n"},
      {"NUL byte", std::string("\"Network\"=dword:0\0\n", 19)},
      {"dword too long", "\"Network\"=dword:000000002\n"},
      {"dword not hex", "\"Network\"=dword:0000000g\n"},
      {"hex byte broken", "\"Network\"=hex:0,12\n"},
      {"unknown escape", "\"Net\\work\"=dword:1\n"},
      {"text after value", "\"Network\"=\"a\" b\n"},
      {"empty key component", "[HKEY_CURRENT_USER\\SOFTWARE\\\\X]\n"},
  };
  for (const auto& c : cases) {
    const ParsedHive parsed = ParseHive(good + c.bad + after);
    EXPECT_FALSE(parsed.complete) << c.what;
    // bad_line counts from 1 and names the first line that could not be read.
    EXPECT_EQ(parsed.bad_line, 3u) << c.what;
    const HiveKey* k = parsed.hive.Find("SOFTWARE\\Brivanta");
    ASSERT_NE(k, nullptr) << c.what;
    EXPECT_EQ(*k->Find("CheckPeriodNum"), Dword(30)) << c.what;
    // The "Other" key and its value come after the bad line, so they are dropped even though they
    // are well formed.
    EXPECT_EQ(parsed.hive.Find("SOFTWARE\\Other"), nullptr) << c.what;
  }
}

TEST(HiveText, ValueBeforeAnyKeyIsBad) {
  const ParsedHive parsed = ParseHive("\"Network\"=dword:00000002\n");
  EXPECT_FALSE(parsed.complete);
  EXPECT_EQ(parsed.bad_line, 1u);
}

// Ensure makes the deep key. Exists is then true for it and for each key above it, compared
// without regard to case. It is false for a mere prefix of a key name ("Briv") and for a child key
// that was never made.
TEST(HiveText, KeyExistsWhenItOrAKeyBelowItWasWritten) {
  Hive hive;
  hive.Ensure("SOFTWARE\\Brivanta\\Deep");
  EXPECT_TRUE(hive.Exists("software\\brivanta"));
  EXPECT_TRUE(hive.Exists("SOFTWARE"));
  EXPECT_FALSE(hive.Exists("SOFTWARE\\Briv"));
  EXPECT_FALSE(hive.Exists("SOFTWARE\\Brivanta\\Deeper"));
}

// A key path must not be empty and must have no leading, trailing or doubled backslash, no "]", no
// newline, and only valid UTF-8. A value name may be empty, but it must have no newline and be
// valid UTF-8; "\xc3" is a lead byte with nothing after it.
TEST(HiveText, StorableNames) {
  EXPECT_TRUE(IsStorableKeyPath("SOFTWARE\\Brivanta"));
  for (const char* bad : {"", "\\SOFTWARE", "SOFTWARE\\", "A\\\\B", "A]B", "A\nB", "\xff"}) {
    EXPECT_FALSE(IsStorableKeyPath(bad)) << bad;
  }
  EXPECT_TRUE(IsStorableValueName(""));
  EXPECT_TRUE(IsStorableValueName("Install Path"));
  EXPECT_FALSE(IsStorableValueName("a\nb"));
  EXPECT_FALSE(IsStorableValueName("\xc3"));
}

}  // namespace
}  // namespace platform
