/*
 * Reads and edits INI text held in memory. LineReader splits the text into lines with their
 * endings, ParseLine classifies each line, and Locate finds a key or the place to add one.
 * SetValue validates the names and value, then replaces the value in place, inserts a key line
 * into the first matching section, or appends a new section. Every untouched byte is copied
 * through as it was, and added lines take the ending style of the first line. ParseInt and
 * ParseUnsigned clamp out-of-range numbers instead of wrapping.
 */
#include "platform/profile_text.h"

#include <cstdint>
#include <limits>

namespace platform::profile_text {
namespace {

// One line of the text: [begin, contentEnd) is the content, [contentEnd, end)
// its ending ("\n", "\r\n" or nothing for a last line without one).
struct Line {
  std::size_t begin = 0;
  std::size_t contentEnd = 0;
  std::size_t end = 0;
  bool HasEnding() const { return end > contentEnd; }
};

// Reads the text line by line; Next() is false after the last line.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  // For "a\r\nb", the first line is begin 0, contentEnd 1, end 3, and the second is begin 3,
  // contentEnd = end = 4. Empty text yields no lines, and a final "\n" yields no extra empty line.
  bool Next(Line& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t lf = text_.find('\n', pos_);
    line.begin = pos_;
    if (lf == std::string_view::npos) {
      line.contentEnd = line.end = text_.size();
    } else {
      line.end = lf + 1;
      // The lf > pos_ test keeps a bare "\n" line from looking at the byte before its own start.
      line.contentEnd = (lf > pos_ && text_[lf - 1] == '\r') ? lf - 1 : lf;
    }
    pos_ = line.end;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Only ASCII letters fold, so non-ASCII UTF-8 bytes must match exactly.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

enum class LineKind { kOther, kSection, kKey };

// What one line is, with the section name or the key name and value.
struct Parsed {
  LineKind kind = LineKind::kOther;
  std::string_view name;
  std::string_view value;
  std::size_t valueBegin = 0;  // offset in the content where the value starts
};

Parsed ParseLine(std::string_view content) {
  Parsed p;
  std::string_view body = Trim(content);
  if (body.empty() || body.front() == ';' || body.front() == '#') return p;
  if (body.front() == '[') {
    body.remove_prefix(1);
    p.kind = LineKind::kSection;
    // A header without ']' takes the rest of the line as its name, and anything after ']' is
    // ignored.
    p.name = Trim(body.substr(0, body.find(']')));
    return p;
  }
  // eq is an offset into the untrimmed content, so valueBegin can later be applied to the raw line
  // by ReplaceValue.
  std::size_t eq = content.find('=');
  if (eq == std::string_view::npos) return p;
  p.kind = LineKind::kKey;
  p.name = Trim(content.substr(0, eq));
  std::size_t v = eq + 1;
  while (v < content.size() && (content[v] == ' ' || content[v] == '\t')) ++v;
  // For "key = old", valueBegin is 6, so a rewrite keeps "key = " and its spacing.
  p.valueBegin = v;
  std::string_view value = content.substr(v);
  // A value is read only up to an embedded NUL byte.
  value = value.substr(0, value.find('\0'));
  p.value = Trim(value);
  return p;
}

// Where a key is, or where it would go.
struct Location {
  std::optional<Line> keyLine;      // the line of the key, when present
  std::optional<Line> sectionLast;  // last header-or-key line of the first
                                    // section of that name, when present
};

Location Locate(std::string_view text, std::string_view section, std::string_view key) {
  Location loc;
  LineReader reader(text);
  Line line;
  bool inSection = false;
  bool inFirstSection = false;
  bool firstSectionSeen = false;
  while (reader.Next(line)) {
    std::string_view content = text.substr(line.begin, line.contentEnd - line.begin);
    Parsed p = ParseLine(content);
    if (p.kind == LineKind::kSection) {
      inSection = SameName(p.name, section);
      // A later section of the same name still counts for finding a key, but new keys only ever go
      // into the first such section.
      inFirstSection = inSection && !firstSectionSeen;
      if (inFirstSection) {
        firstSectionSeen = true;
        loc.sectionLast = line;
      }
      continue;
    }
    if (!inSection || p.kind != LineKind::kKey) continue;
    // Only header and key lines move sectionLast, so blank and comment lines after the section's
    // last key stay after an inserted key.
    if (inFirstSection) loc.sectionLast = line;
    if (SameName(p.name, key)) {
      loc.keyLine = line;
      return loc;
    }
  }
  return loc;
}

// The ending of the first line decides; text with no newline at all gets "\n".
std::string_view LineEndingOf(std::string_view text) {
  std::size_t lf = text.find('\n');
  if (lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r') return "\r\n";
  return "\n";
}

bool HasBreakOrNul(std::string_view s) {
  // The explicit length 3 keeps the NUL byte in the set of characters searched for.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsValidName(std::string_view name) {
  // Names with leading or trailing blanks are refused, because ParseLine trims names and such a
  // key could never be found again.
  return !name.empty() && !HasBreakOrNul(name) && Trim(name).size() == name.size();
}

// "a\n\n" ends with a blank line, while "a\n" does not.
bool EndsWithBlankLine(std::string_view text) {
  if (text.empty() || text.back() != '\n') return false;
  text.remove_suffix(1);
  std::size_t lf = text.rfind('\n');
  std::string_view last = lf == std::string_view::npos ? text : text.substr(lf + 1);
  return Trim(last).empty();
}

// Everything from valueBegin to contentEnd is replaced, including old trailing blanks. The line's
// ending is kept.
std::string ReplaceValue(std::string_view text, const Line& line, std::string_view value) {
  std::string_view content = text.substr(line.begin, line.contentEnd - line.begin);
  std::size_t valueBegin = ParseLine(content).valueBegin;
  std::string out;
  out.reserve(text.size() + value.size());
  out.append(text.substr(0, line.begin + valueBegin));
  out.append(value);
  out.append(text.substr(line.contentEnd));
  return out;
}

std::string InsertKeyAfter(std::string_view text, const Line& after, std::string_view key,
                           std::string_view value) {
  std::string_view eol = LineEndingOf(text);
  std::string out;
  out.reserve(text.size() + key.size() + value.size() + 4);
  out.append(text.substr(0, after.end));
  // A last line without an ending gets one, so the new key starts on its own line.
  if (!after.HasEnding()) out.append(eol);
  out.append(key).append("=").append(value).append(eol);
  out.append(text.substr(after.end));
  return out;
}

std::string AppendSection(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value) {
  std::string_view eol = LineEndingOf(text);
  std::string out(text);
  // Non-empty text is first ended with a newline and then separated from the new header by a blank
  // line; empty text starts directly with the header.
  if (!text.empty()) {
    if (text.back() != '\n') out.append(eol);
    if (!EndsWithBlankLine(out)) out.append(eol);
  }
  out.append("[").append(section).append("]").append(eol);
  out.append(key).append("=").append(value).append(eol);
  return out;
}

}  // namespace

std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
  Location loc = Locate(text, section, key);
  if (!loc.keyLine) return std::nullopt;
  const Line& line = *loc.keyLine;
  return std::string(ParseLine(text.substr(line.begin, line.contentEnd - line.begin)).value);
}

bool IsValidSectionName(std::string_view section) {
  return IsValidName(section) && section.find(']') == std::string_view::npos;
}

bool IsValidKeyName(std::string_view key) {
  // A key starting with '[', ';' or '#' would be read back as a header or a comment.
  return IsValidName(key) && key.find('=') == std::string_view::npos && key.front() != '[' &&
         key.front() != ';' && key.front() != '#';
}

bool IsValidValue(std::string_view value) { return !HasBreakOrNul(value); }

std::optional<std::string> SetValue(std::string_view text, std::string_view section,
                                    std::string_view key, std::string_view value) {
  // nullopt here means the input cannot be stored, not that nothing changed.
  if (!IsValidSectionName(section) || !IsValidKeyName(key) || !IsValidValue(value)) {
    return std::nullopt;
  }
  Location loc = Locate(text, section, key);
  if (loc.keyLine) return ReplaceValue(text, *loc.keyLine, value);
  if (loc.sectionLast) return InsertKeyAfter(text, *loc.sectionLast, key, value);
  return AppendSection(text, section, key, value);
}

int ParseInt(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  // Accumulate the magnitude and stop once it is beyond every 32-bit value.
  constexpr std::int64_t kCap = std::int64_t{1} << 32;
  std::int64_t magnitude = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    // Growth stops once the magnitude reaches 2^32, so the last multiply stays far inside int64.
    // "99999999999" then clamps to INT_MAX, and "-2147483648" gives INT_MIN exactly.
    if (magnitude < kCap) magnitude = magnitude * 10 + (value[i] - '0');
  }
  std::int64_t n = negative ? -magnitude : magnitude;
  if (n > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (n < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(n);
}

unsigned ParseUnsigned(std::string_view value) {
  // No sign is accepted, so "-5" reads no digits and gives 0.
  std::size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    // Digits stop accumulating once n passes UINT32_MAX, and the result is then clamped to that
    // value.
    if (n <= kMax) n = n * 10 + static_cast<unsigned>(value[i] - '0');
  }
  return static_cast<unsigned>(n > kMax ? kMax : n);
}

}  // namespace platform::profile_text
