// The INI text rules: which line a key is read from, and what a write does
// to the text around it.
#include "platform/profile_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace pt = platform::profile_text;
using namespace std::string_literals;

namespace {

struct FindCase {
  const char* name;
  std::string text;
  std::string section;
  std::string key;
  // std::nullopt means the key is not found, which differs from a present key with an empty value.
  std::optional<std::string> expected;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindValueTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindValueTest, ReadsTheRightLine) {
  const FindCase& c = GetParam();
  EXPECT_EQ(pt::FindValue(c.text, c.section, c.key), c.expected);
}

// Each case name doubles as the test name, so it must stay letters, digits and underscores. Of
// note: the first of duplicate keys or sections wins, yet a key found only in a later duplicate
// section is still read; "[a" with no ']' still names a; a header ends at its first ']'; a value
// ends at a NUL byte, while a NUL in another line does not stop the search; keys before any header
// belong to no section.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindValueTest,
    ::testing::Values(
        FindCase{"plain", "[a]\nk=v\n", "a", "k", "v"},
        FindCase{"names_ignore_case", "[Main]\nIdleSeconds=5\n", "MAIN", "idleseconds", "5"},
        FindCase{"blanks_trimmed", "  [ a ]  \n \tk  =  v w \t\n", "a", "k", "v w"},
        FindCase{"empty_value_is_present", "[a]\nk=\n", "a", "k", ""},
        FindCase{"absent_key", "[a]\nx=1\n", "a", "k", std::nullopt},
        FindCase{"absent_section", "[b]\nk=1\n", "a", "k", std::nullopt},
        FindCase{"key_of_other_section", "[a]\n[b]\nk=1\n", "a", "k", std::nullopt},
        FindCase{"key_before_any_section", "k=1\n[a]\nx=2\n", "a", "k", std::nullopt},
        FindCase{"first_duplicate_key_wins", "[a]\nk=1\nk=2\n", "a", "k", "1"},
        FindCase{"first_duplicate_section_wins", "[a]\nx=1\n[a]\nx=3\n", "a", "x", "1"},
        FindCase{"key_only_in_later_duplicate", "[a]\nx=1\n[a]\nk=2\n", "a", "k", "2"},
        FindCase{"crlf", "[a]\r\nk=v\r\n", "a", "k", "v"},
        FindCase{"no_trailing_newline", "[a]\nk=v", "a", "k", "v"},
        FindCase{"unclosed_header", "[a\nk=v\n", "a", "k", "v"},
        FindCase{"header_ends_at_first_bracket", "[a]b]\nk=1\n", "a", "k", "1"},
        FindCase{"comments_skipped", "[a]\n;k=1\n#k=2\nk=3\n", "a", "k", "3"},
        FindCase{"line_without_equals_skipped", "[a]\nk\nk=1\n", "a", "k", "1"},
        FindCase{"equals_in_value", "[a]\nk=x=y\n", "a", "k", "x=y"},
        FindCase{"value_ends_at_nul", "[a]\nk=ab\0cd\n"s, "a", "k", "ab"},
        FindCase{"nul_in_other_line", "[a]\nx\0=1\nk=2\n"s, "a", "k", "2"},
        FindCase{"utf8_kept", "[a]\nk=/home/zoë/журнал.log\n", "a", "k",
                 "/home/zoë/журнал.log"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SetCase {
  const char* name;
  std::string text;
  std::string section;
  std::string key;
  std::string value;
  std::string expected;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class SetValueTest : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetValueTest, ChangesOnlyTheKey) {
  const SetCase& c = GetParam();
  std::optional<std::string> out = pt::SetValue(c.text, c.section, c.key, c.value);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, c.expected);
  // Reading the value back ties SetValue to FindValue: whatever one writes, the other must find.
  EXPECT_EQ(pt::FindValue(*out, c.section, c.key), c.value);
}

// Of note: a replace keeps the key's spelling, its leading blanks and the blanks around '=', but
// drops blanks after the old value and anything after a NUL; a new key goes after the section's
// last key line, before comments and blank lines; added lines use the file's own line ending; a
// missing final ending is added before anything new; a new section is set off by one blank line
// unless the text already ends in one; only the first of duplicate sections gets a new key.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetValueTest,
    ::testing::Values(
        SetCase{"new_text", "", "a", "k", "v", "[a]\nk=v\n"},
        SetCase{"replace", "[a]\nk=1\nz=2\n", "a", "k", "-1", "[a]\nk=-1\nz=2\n"},
        SetCase{"replace_keeps_spelling_and_spacing", "[A]\n  Key = 1  \n", "a", "key", "2",
                "[A]\n  Key = 2\n"},
        SetCase{"replace_empty_value", "[a]\nk=\n", "a", "k", "7", "[a]\nk=7\n"},
        SetCase{"replace_to_empty", "[a]\nk=7\n", "a", "k", "", "[a]\nk=\n"},
        SetCase{"replace_last_line_without_newline", "[a]\nk=1", "a", "k", "2", "[a]\nk=2"},
        SetCase{"replace_drops_text_after_nul", "[a]\nk=1\0junk\n"s, "a", "k", "2", "[a]\nk=2\n"},
        SetCase{"add_key_after_last_key", "[a]\nx=1\n; note\n\n[b]\ny=2\n", "a", "k", "v",
                "[a]\nx=1\nk=v\n; note\n\n[b]\ny=2\n"},
        SetCase{"add_key_to_empty_section", "[a]\n[b]\n", "a", "k", "v", "[a]\nk=v\n[b]\n"},
        SetCase{"add_key_after_last_line_without_newline", "[a]\nx=1", "a", "k", "v",
                "[a]\nx=1\nk=v\n"},
        SetCase{"add_section_after_text_without_newline", "[a]\nx=1", "b", "k", "v",
                "[a]\nx=1\n\n[b]\nk=v\n"},
        SetCase{"add_section_after_blank_line", "[a]\nx=1\n\n", "b", "k", "v",
                "[a]\nx=1\n\n[b]\nk=v\n"},
        SetCase{"crlf_add_key", "[a]\r\nx=1\r\n", "a", "k", "v", "[a]\r\nx=1\r\nk=v\r\n"},
        SetCase{"crlf_add_section", "[a]\r\nx=1\r\n", "b", "k", "v",
                "[a]\r\nx=1\r\n\r\n[b]\r\nk=v\r\n"},
        SetCase{"crlf_replace", "[a]\r\nk=1\r\n", "a", "k", "22", "[a]\r\nk=22\r\n"},
        SetCase{"first_duplicate_key_replaced", "[a]\nk=1\nk=2\n", "a", "k", "9",
                "[a]\nk=9\nk=2\n"},
        SetCase{"key_in_later_duplicate_replaced", "[a]\nx=1\n[a]\nk=2\n", "a", "k", "9",
                "[a]\nx=1\n[a]\nk=9\n"},
        SetCase{"missing_key_added_to_first_duplicate", "[a]\nx=1\n[a]\ny=2\n", "a", "k", "9",
                "[a]\nx=1\nk=9\n[a]\ny=2\n"},
        SetCase{"key_before_sections_left_alone", "k=1\n[a]\n", "a", "k", "2",
                "k=1\n[a]\nk=2\n"},
        SetCase{"unclosed_header_counts", "[a\nk=1\n", "a", "k", "2", "[a\nk=2\n"},
        SetCase{"value_with_brackets_and_equals", "[a]\n", "a", "k", "[x]=y;z",
                "[a]\nk=[x]=y;z\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Names or values that would break the file's shape are refused, and the
// refusal leaves no partial result.
TEST(SetValueRefuses, NamesAndValuesThatWouldChangeTheShape) {
  struct Bad {
    std::string section, key, value;
  };
  // Refused: a section holding ']', a newline or a NUL, starting with a blank, or empty; a key
  // holding '=', a CR or a trailing blank, empty, or starting with '[', ';' or '#'; a value
  // holding LF, CR or NUL.
  const Bad cases[] = {
      {"a]b", "k", "v"}, {"", "k", "v"},     {" a", "k", "v"},      {"a\nb", "k", "v"},
      {"a", "k=1", "v"}, {"a", "", "v"},     {"a", "[k", "v"},      {"a", ";k", "v"},
      {"a", "#k", "v"},  {"a", "k\r", "v"},  {"a", "k ", "v"},      {"a", "k", "x\ny=1"},
      {"a", "k", "x\r"}, {"a", "k", "x\0y"s}, {"a\0b"s, "k", "v"},
  };
  for (const Bad& b : cases) {
    EXPECT_FALSE(pt::SetValue("[a]\nk=1\n", b.section, b.key, b.value).has_value())
        << "section '" << b.section << "' key '" << b.key << "' value '" << b.value << "'";
  }
}

TEST(ParseInt, LeadingDigitsWithSignAndSaturation) {
  // Leading blanks and one sign are allowed, then decimal digits up to the first other character,
  // so "0x10" stops at 'x' and gives 0, and a sign with no digits gives 0. Past the int range the
  // result sticks at INT_MAX or INT_MIN: 4294967297 gives INT_MAX, not the 1 a 32-bit wrap would
  // give.
  const std::pair<std::string, int> cases[] = {
      {"", 0},
      {"12", 12},
      {"-1", -1},
      {"+7", 7},
      {"  42", 42},
      {"12abc", 12},
      {"abc", 0},
      {"-", 0},
      {"0x10", 0},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"4294967297", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-99999999999999999999999", INT_MIN},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(pt::ParseInt(text), expected) << text;
}

TEST(ParseUnsigned, DigitsOnlyAndSaturation) {
  // Unlike ParseInt, no sign is taken, so both "+5" and "-5" give 0; tabs count as blanks, and
  // anything above 4294967295 stays at 4294967295.
  const std::pair<std::string, unsigned> cases[] = {
      {"", 0u},
      {"10", 10u},
      {" \t12abc", 12u},
      {"abc", 0u},
      {"-5", 0u},
      {"+5", 0u},
      {"4294967295", 4294967295u},
      {"4294967296", 4294967295u},
      {"99999999999999999999999", 4294967295u},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(pt::ParseUnsigned(text), expected) << text;
}

}  // namespace
