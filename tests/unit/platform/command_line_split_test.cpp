// Splitting command-line texts, and the Exec lines of autostart entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/desktop_entry.h"

namespace platform {
namespace {

using Args = std::vector<std::string>;

// Whitespace separates arguments and quotes group them. Backslashes are literal unless they come
// before a quote: then each pair becomes one backslash, and an odd one makes the quote literal. ""
// inside quotes is one quote, and shell characters are plain text.
TEST(SplitArguments, WindowsCommandLineRules) {
  const struct {
    const char* text;
    Args args;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"\"Brivanta\" \"7\" \"3.7.0\" \"update.example.com\" \"false\"",
       {"Brivanta", "7", "3.7.0", "update.example.com", "false"}},
      {"\"a b\" c", {"a b", "c"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {"ab\"c d\"e", {"abc de"}},
      {"a\\\\b", {"a\\\\b"}},           // backslashes not before a quote are literal
      {"a\\\"b", {"a\"b"}},             // \" is a literal quote
      {"a\\\\\"b c\"", {"a\\b c"}},      // \\" is a backslash, then the quote quotes
      {"a\\\\\\\"b", {"a\\\"b"}},       // \\\" is a backslash and a literal quote
      {"\"a\"\"b\"", {"a\"b"}},         // "" inside quotes is one quote
      {"\"unterminated arg", {"unterminated arg"}},
      {"$(rm -rf ~) ; `x` | y", {"$(rm", "-rf", "~)", ";", "`x`", "|", "y"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitArguments(c.text), c.args) << c.text;
}

// The first token is a program name in which backslashes never escape, so C:\dir\"x y"z gives
// C:\dir\x yz; the arguments after it follow SplitArguments.
TEST(SplitCommandLine, ProgramNameHasNoEscapes) {
  EXPECT_EQ(SplitCommandLine("\"/home/u/my apps/Brivanta.lnk\" -tray"),
            (Args{"/home/u/my apps/Brivanta.lnk", "-tray"}));
  EXPECT_EQ(SplitCommandLine("C:\\dir\\\"x y\"z \"a\""), (Args{"C:\\dir\\x yz", "a"}));
  EXPECT_EQ(SplitCommandLine("  prog"), (Args{"prog"}));
  EXPECT_EQ(SplitCommandLine(""), Args{});
}

TEST(DesktopExec, QuotesAsTheDesktopEntryRulesRequire) {
  const struct {
    Args argv;
    const char* exec;
  } cases[] = {
      {{"/home/u/Brivanta.lnk", "-tray"}, "/home/u/Brivanta.lnk -tray"},
      {{"/home/u/my apps/Brivanta.lnk", "-tray"}, "\"/home/u/my apps/Brivanta.lnk\" -tray"},
      {{"/a/b", "$HOME", "`x`", "a\"b", "c\\d"}, "/a/b \"\\$HOME\" \"\\`x\\`\" \"a\\\"b\" \"c\\\\d\""},
      {{"/a/100%", "%f"}, "/a/100%% %%f"},
      {{"/a", ""}, "/a \"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopExecLine(c.argv), c.exec) << c.exec;
}

// Escaped text must contain no raw newline, so it fits on one entry line, and must unescape back
// to the exact input.
TEST(DesktopExec, StringEscapesRoundTrip) {
  for (const char* text : {"plain", " leading blank", "a\\b", "tab\there", "multi\nline\r", "\\s literal"}) {
    const std::string escaped = EscapeDesktopString(text);
    EXPECT_EQ(escaped.find('\n'), std::string::npos) << text;
    EXPECT_EQ(UnescapeDesktopString(escaped), text);
  }
}

TEST(DesktopExec, ReadsKeysOfTheMainGroupOnly) {
  const std::string file =
      "# comment\n[Desktop Entry]\nName=Brivanta\nExec = /a/b\\\\c -tray\r\nX-Extra=1\n"
      "[Desktop Action New]\nExec=/other\n";
  EXPECT_EQ(DesktopEntryValue(file, "Exec"), "/a/b\\c -tray");
  EXPECT_EQ(DesktopEntryValue(file, "Name"), "Brivanta");
  EXPECT_EQ(DesktopEntryValue(file, "Missing"), std::nullopt);
  EXPECT_EQ(DesktopEntryValue("[Desktop Action X]\nExec=/x\n", "Exec"), std::nullopt);
  EXPECT_EQ(DesktopEntryValue("[Desktop Entry]\nExecutable=/x\n", "Exec"), std::nullopt);
}

}  // namespace
}  // namespace platform
