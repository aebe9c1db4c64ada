// What other programs put in the hive — sections of other roots, deletion
// headers and deletion lines, CRLF line endings as the registry editor
// writes them — is kept byte for byte through our own changes, and our
// key's values are read around it.
#include <gtest/gtest.h>

#include <string>

#include "platform/hive.h"

namespace platform {
namespace {

RegValue Dword(std::uint32_t v) { return {RegType::kDword, DwordBytes(v)}; }
RegValue Text(std::string_view s) { return {RegType::kString, StringBytes(s)}; }

const std::string kExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvel]\r\n"
    "\"Install Path\"=\"C:\\\\Program Files\\\\Quorvel\"\r\n"
    "; the installer's note\r\n"
    "\"Odd\"=something only the installer reads\r\n"
    "\r\n"
    "\r\n"
    "[-HKEY_CURRENT_USER\\SOFTWARE\\Brivanta\\Old]\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\r\n"
    "\"CheckPeriodNum\"=dword:0000000c\r\n"
    "\"Gone\"=-\r\n"
    "\"Network\"=dword:00000002\r\n"
    "\r\n"
    "[HKLM\\SYSTEM\\X]\r\n"
    "@=-";

TEST(HiveOtherPrograms, ValuesAreReadAroundOtherProgramsLines) {
  const ParsedHive parsed = ParseHive(kExport);
  ASSERT_TRUE(parsed.complete) << parsed.bad_line;
  const HiveKey* k = parsed.hive.Find("SOFTWARE\\Brivanta");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(*k->Find("CheckPeriodNum"), Dword(12));
  EXPECT_EQ(*k->Find("Network"), Dword(2));
  EXPECT_EQ(k->Find("Gone"), nullptr);
  // Other roots and deleted keys are not keys of ours.
  EXPECT_EQ(parsed.hive.Find("SOFTWARE\\Quorvel"), nullptr);
  EXPECT_FALSE(parsed.hive.Exists("SOFTWARE\\Brivanta\\Old"));
  EXPECT_FALSE(parsed.hive.Exists("SYSTEM"));
}

TEST(HiveOtherPrograms, ChangesKeepTheirLinesByteForByte) {
  ParsedHive parsed = ParseHive(kExport);
  ASSERT_TRUE(parsed.complete) << parsed.bad_line;
  HiveKey& k = parsed.hive.Ensure("SOFTWARE\\Brivanta");
  ASSERT_TRUE(k.Erase("CheckPeriodNum"));
  k.Set("Network", Dword(3));
  k.Set("Install Path", Text("/opt/q"));
  parsed.hive.Ensure("SOFTWARE\\Brivanta\\New").Set("A", Dword(1));
  const std::string saved = FormatHive(parsed.hive);
  EXPECT_EQ(saved,
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvel]\r\n"
            "\"Install Path\"=\"C:\\\\Program Files\\\\Quorvel\"\r\n"
            "; the installer's note\r\n"
            "\"Odd\"=something only the installer reads\r\n"
            "\r\n"
            "[-HKEY_CURRENT_USER\\SOFTWARE\\Brivanta\\Old]\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta]\r\n"
            "\"Gone\"=-\r\n"
            "\"Network\"=dword:00000003\r\n"
            "\"Install Path\"=\"/opt/q\"\r\n"
            "\r\n"
            "[HKLM\\SYSTEM\\X]\r\n"
            "@=-\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Brivanta\\New]\r\n"
            "\"A\"=dword:00000001\r\n");
  // A second save of what was saved changes nothing: no blank lines pile up.
  const ParsedHive again = ParseHive(saved);
  ASSERT_TRUE(again.complete) << again.bad_line;
  EXPECT_EQ(FormatHive(again.hive), saved);
}

}  // namespace
}  // namespace platform
