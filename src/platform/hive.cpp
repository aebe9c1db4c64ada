/*
 * Reads and writes the text of a registry export for the current-user root. ParseHive joins
 * wrapped lines and turns each section under HKEY_CURRENT_USER or HKCU into a Hive key with
 * ordered, typed values. Other programs' sections and value deletion lines are kept as raw text,
 * tagged with the index of the key or value they came before. FormatHive writes the header, then
 * every key and its values, putting the kept text back at those places with the line ending the
 * file used. Keys are indexed by their ASCII lower-case path.
 */
#include "platform/hive.h"

#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "platform/utf8.h"

namespace platform {
namespace {

// FormatHive writes this header; ParseHive also accepts the older one, but only as the first
// non-blank line.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";
// Both the full and the short name of the current-user root start a section that is loaded.
constexpr std::string_view kRoots[] = {"HKEY_CURRENT_USER", "HKCU"};

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Bytes below 0x20 and DEL count as control characters; text holding one can't be a stored name,
// key path or quoted value.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool HasControl(std::string_view text) {
  for (char c : text) {
    if (IsControl(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted text with \\ and \" escapes, starting at s[0] == '"'. Returns the
// text and the rest after the closing quote.
std::optional<std::pair<std::string, std::string_view>> ParseQuoted(std::string_view s) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') return std::make_pair(std::move(out), s.substr(i + 1));
    if (c == '\\') {
      if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return std::nullopt;
      out.push_back(s[++i]);
    } else {
      out.push_back(c);
    }
  }
  return std::nullopt;
}

// The inverse of ParseQuoted, so a\b is written as "a\\b".
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// "aa,bb,cc" (possibly empty) into bytes.
std::optional<std::vector<std::byte>> ParseHexBytes(std::string_view s) {
  std::vector<std::byte> bytes;
  // Blanks around pairs and commas are allowed, but each byte needs exactly two hex digits. "0a,
  // ff" gives 0x0a,0xff, while "a,ff" fails, and so does a trailing comma, since nothing follows
  // it.
  s = TrimLeft(TrimRight(s));
  if (s.empty()) return bytes;
  for (;;) {
    s = TrimLeft(s);
    if (s.size() < 2) return std::nullopt;
    const int hi = HexDigit(s[0]);
    const int lo = HexDigit(s[1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(std::byte(hi * 16 + lo));
    s = TrimLeft(s.substr(2));
    if (s.empty()) return bytes;
    if (s.front() != ',') return std::nullopt;
    s.remove_prefix(1);
  }
}

std::optional<RegValue> ParseData(std::string_view s) {
  s = TrimRight(s);
  if (!s.empty() && s.front() == '"') {
    auto quoted = ParseQuoted(s);
    // Nothing but blanks may follow the closing quote of a text value.
    if (!quoted || !TrimLeft(quoted->second).empty()) return std::nullopt;
    return RegValue{RegType::kString, StringBytes(quoted->first)};
  }
  if (s.starts_with("dword:")) {
    const std::string_view digits = s.substr(6);
    // One to eight hex digits, so the value fits in 32 bits: dword:0000ffff gives 65535.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return RegValue{RegType::kDword, DwordBytes(v)};
  }
  RegType type = RegType::kBinary;
  if (s.starts_with("hex:")) {
    s.remove_prefix(4);
  } else if (s.starts_with("hex(")) {
    const std::size_t close = s.find("):");
    // The type number sits between "hex(" and "):", with one to eight hex digits, so close runs
    // from 5 to 12: "hex(7):00" gives type 7 and one zero byte.
    if (close == std::string_view::npos || close == 4 || close > 12) return std::nullopt;
    std::uint32_t t = 0;
    for (char c : s.substr(4, close - 4)) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      t = t * 16 + static_cast<std::uint32_t>(d);
    }
    // The number is cast as it is, so a type the enum doesn't name still round-trips through the
    // hex(…) form.
    type = static_cast<RegType>(t);
    s.remove_prefix(close + 2);
  } else {
    return std::nullopt;
  }
  auto bytes = ParseHexBytes(s);
  if (!bytes) return std::nullopt;
  return RegValue{type, std::move(*bytes)};
}

std::string FormatHexBytes(const std::vector<std::byte>& data) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>(data[i]));
    if (i != 0) out.push_back(',');
    out += buf;
  }
  return out;
}

std::string FormatData(const RegValue& value) {
  const auto& d = value.data;
  if (value.type == RegType::kDword && d.size() == 4) {
    char buf[16];
    // DWORD bytes are read little-endian: 78,56,34,12 prints as dword:12345678. A DWORD of any
    // other length falls through to the hex form.
    const auto v = static_cast<std::uint32_t>(d[0]) | (static_cast<std::uint32_t>(d[1]) << 8) |
                   (static_cast<std::uint32_t>(d[2]) << 16) | (static_cast<std::uint32_t>(d[3]) << 24);
    std::snprintf(buf, sizeof buf, "dword:%08x", v);
    return buf;
  }
  // A string is quoted only when it ends in a zero byte and the text before it has no other zero,
  // no control character and is valid UTF-8. Otherwise it goes to the hex form with its type
  // number, which keeps the bytes exactly.
  if (value.type == RegType::kString && !d.empty() && d.back() == std::byte{0}) {
    const std::string_view text(reinterpret_cast<const char*>(d.data()), d.size() - 1);
    if (text.find('\0') == std::string_view::npos && !HasControl(text) && utf8::IsValid(text)) return Quote(text);
  }
  if (value.type == RegType::kBinary) return "hex:" + FormatHexBytes(d);
  char prefix[24];
  std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
  return prefix + FormatHexBytes(d);
}

// kOurs is a current-user key to load, kForeign a section kept as raw text, and kBad a header that
// stops the parse.
enum class SectionKind { kOurs, kForeign, kBad };

struct Section {
  SectionKind kind = SectionKind::kBad;
  std::string path;  // for kOurs
};

// Root names other programs may write sections under.
bool IsOtherRoot(std::string_view root) {
  // Any root longer than "HKEY_" that starts with it counts, but ParseSection tests the
  // current-user names before calling this.
  if (root.size() > 5 && SameRegName(root.substr(0, 5), "HKEY_")) return true;
  for (std::string_view abbreviation : {"HKLM", "HKCR", "HKU", "HKCC"}) {
    if (SameRegName(root, abbreviation)) return true;
  }
  return false;
}

// "[HKEY_CURRENT_USER\path]" is ours; "[-…]" deletes a key and
// "[HKEY_LOCAL_MACHINE\…]" names another root: both are other programs' data.
Section ParseSection(std::string_view line) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return {};
  const std::string_view inner = line.substr(1, line.size() - 2);
  // A key deletion is kept as foreign text, even under our own root.
  if (inner.starts_with('-')) return {SectionKind::kForeign, {}};
  const std::string_view root = inner.substr(0, inner.find('\\'));
  for (std::string_view ours : kRoots) {
    if (!SameRegName(root, ours)) continue;
    // The bare root, as in [HKCU], has no key path to store, so it is kept as foreign text.
    if (root.size() == inner.size()) return {SectionKind::kForeign, {}};
    std::string path(inner.substr(root.size() + 1));
    // A path that couldn't be written back as a header, such as one with an empty part or a ']',
    // makes the line bad.
    if (!IsStorableKeyPath(path)) return {};
    return {SectionKind::kOurs, std::move(path)};
  }
  if (IsOtherRoot(root)) return {SectionKind::kForeign, {}};
  return {};
}

// A logical line: a physical line, joined with the following ones while it
// ends in a backslash (long hex data is wrapped that way). [begin, end) is
// its raw text in the file, with the final line ending.
struct LineReader {
  // text is the whole file and pos the next unread byte. number counts physical lines; begin and
  // end delimit the raw text of the last logical line.
  std::string_view text;
  std::size_t pos = 0;
  std::size_t number = 0;
  std::size_t begin = 0;
  std::size_t end = 0;

  bool Next(std::string& out, std::size_t& first_number) {
    if (pos >= text.size()) return false;
    out.clear();
    // A logical line reports the number of its first physical line, which is what fail records.
    first_number = number + 1;
    begin = pos;
    for (;;) {
      const std::size_t lf = text.find('\n', pos);
      std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
      pos = lf == std::string_view::npos ? text.size() : lf + 1;
      end = pos;
      ++number;
      line = TrimRight(line);
      // Continuation lines lose their leading blanks: "aa,\" followed by "  bb" gives "aa,bb".
      if (!out.empty()) line = TrimLeft(line);
      // Wrapped hex data ends its lines in ",\"; a comment never continues.
      const bool comment = out.empty() && TrimLeft(line).starts_with(';');
      const bool continued = !comment && line.ends_with(",\\");
      // The file's final physical line keeps its backslash, since no line follows to join.
      if (continued && pos < text.size()) {
        line.remove_suffix(1);
        out += line;
        continue;
      }
      out += line;
      return true;
    }
  }
};

// The raw text of another program's section: its header and every line up to
// the next section, less the blank lines at its end (those only separate it
// from the next one, and the writer puts its own separator there).
struct ForeignBlock {
  // begin is the section header's start; end moves past each non-blank line while open is true.
  std::size_t begin = 0;
  std::size_t end = 0;  // after the last line that is not blank
  bool open = false;
};

bool IsBlankLine(std::string_view l) { return TrimLeft(TrimRight(l)).empty(); }

std::string_view LineEndOf(std::string_view text) {
  const std::size_t lf = text.find('\n');
  // Only the first line decides: CRLF there means CRLF for the whole output, and a file with no
  // newline gets LF.
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

// "x"=- (or @=-): the value's deletion, as an import would do it.
bool IsDeletion(std::string_view rest) {
  // Example: "x" = - counts as a deletion, but "x"=-1 does not.
  rest = TrimLeft(rest);
  if (rest.empty() || rest.front() != '=') return false;
  return TrimLeft(rest.substr(1)) == "-";
}

void AppendKept(std::string& out, std::string_view text, std::string_view line_end) {
  out += text;
  // Kept text taken from the file's last line may lack a newline, so one is added to keep the next
  // output on its own line.
  if (!text.ends_with('\n')) out += line_end;
}

}  // namespace

const RegValue* HiveKey::Find(std::string_view name) const {
  for (const auto& [n, v] : values) {
    if (SameRegName(n, name)) return &v;
  }
  return nullptr;
}

// An existing value is replaced where it stands, so the value order and the positions of the kept
// lines don't change.
void HiveKey::Set(std::string_view name, RegValue value) {
  for (auto& [n, v] : values) {
    if (SameRegName(n, name)) {
      v = std::move(value);
      return;
    }
  }
  values.emplace_back(std::string(name), std::move(value));
}

bool HiveKey::Erase(std::string_view name) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!SameRegName(values[i].first, name)) continue;
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(i));
    // Kept lines stay before the value that followed them.
    for (KeptText& k : kept) {
      if (k.before > i) --k.before;
    }
    return true;
  }
  return false;
}

HiveKey* Hive::Find(std::string_view path) {
  const auto it = index_.find(LowerAscii(path));
  // Paths differing only in ASCII case find the same key, which keeps the spelling from its first
  // Ensure.
  return it == index_.end() ? nullptr : &keys_[it->second];
}

const HiveKey* Hive::Find(std::string_view path) const {
  const auto it = index_.find(LowerAscii(path));
  return it == index_.end() ? nullptr : &keys_[it->second];
}

bool Hive::Exists(std::string_view path) const {
  if (Find(path) != nullptr) return true;
  for (const auto& k : keys_) {
    // Also true for a parent of a stored key: with only A\B\C stored, both A\B and A exist.
    if (k.path.size() > path.size() && k.path[path.size()] == '\\' &&
        SameRegName(std::string_view(k.path).substr(0, path.size()), path)) {
      return true;
    }
  }
  return false;
}

HiveKey& Hive::Ensure(std::string_view path) {
  // A new path takes the next slot at the end of keys_. Because keys_ can grow here, a key
  // reference from an earlier Ensure or Find must not be held across a later Ensure.
  const auto [it, added] = index_.try_emplace(LowerAscii(path), keys_.size());
  if (added) keys_.push_back(HiveKey{std::string(path), {}, {}});
  return keys_[it->second];
}

// Tagged with the number of keys so far, so FormatHive writes the text just before the next key
// added.
void Hive::Keep(std::string text) { kept_.push_back(KeptText{keys_.size(), std::move(text)}); }

bool IsStorableValueName(std::string_view name) { return utf8::IsValid(name) && !HasControl(name); }

bool IsStorableKeyPath(std::string_view path) {
  if (path.empty() || !utf8::IsValid(path) || HasControl(path)) return false;
  // No empty part (a leading, trailing or doubled backslash) and no ']', which would end the
  // section header early.
  if (path.front() == '\\' || path.back() == '\\') return false;
  return path.find("\\\\") == std::string_view::npos && path.find(']') == std::string_view::npos;
}

ParsedHive ParseHive(std::string_view text) {
  ParsedHive result;
  // A UTF-8 byte order mark is skipped before the line ending is detected.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  result.hive.line_end = LineEndOf(text);
  LineReader reader{text};
  std::string line;
  std::size_t number = 0;
  HiveKey* current = nullptr;
  ForeignBlock foreign;
  bool first = true;
  // Where each value of the current key sits, by lower-case name: a later
  // line for the same value replaces it without a scan of the key.
  std::unordered_map<std::string, std::size_t> positions;
  auto end_foreign = [&] {
    // Stores the foreign section's raw text up to its last non-blank line.
    if (foreign.open) result.hive.Keep(std::string(text.substr(foreign.begin, foreign.end - foreign.begin)));
    foreign.open = false;
  };
  // The keys read so far stay in the result, and an open foreign block is stored too; complete
  // turns false and bad_line records the logical line.
  auto fail = [&](std::size_t at) {
    end_foreign();
    result.complete = false;
    result.bad_line = at;
    return result;
  };
  while (reader.Next(line, number)) {
    const std::string_view l = TrimLeft(line);
    // Every line of a foreign section up to the next line starting with '[' is kept unchecked, so
    // its text may hold anything.
    if (foreign.open && (l.empty() || l.front() != '[')) {
      if (!IsBlankLine(l)) foreign.end = reader.end;
      continue;
    }
    if (l.find('\0') != std::string_view::npos || !utf8::IsValid(l)) return fail(number);
    // Any non-blank line, a comment too, ends the place where the header may stand, so a header
    // after a comment fails as a value line outside a section.
    const bool header_allowed = first;
    if (!l.empty()) first = false;
    if (l.empty() || l.front() == ';') continue;
    if (header_allowed && (l == kHeader || l == kOldHeader)) continue;
    if (l.front() == '[') {
      end_foreign();
      current = nullptr;
      Section section = ParseSection(l);
      if (section.kind == SectionKind::kBad) return fail(number);
      if (section.kind == SectionKind::kForeign) {
        // The block starts with this header's raw text; later non-blank lines move its end.
        foreign = ForeignBlock{reader.begin, reader.end, true};
        continue;
      }
      // A repeated section continues the same key, so positions is rebuilt from its values and
      // later lines replace earlier ones.
      current = &result.hive.Ensure(section.path);
      positions.clear();
      for (std::size_t i = 0; i < current->values.size(); ++i) positions[LowerAscii(current->values[i].first)] = i;
      continue;
    }
    // A value line before any section of ours, or inside a bad one, stops the parse.
    if (current == nullptr) return fail(number);
    std::string name;
    std::string_view rest;
    if (l.front() == '@') {
      // '@' is the default value, stored under an empty name, which FormatHive writes back as '@'.
      rest = l.substr(1);
    } else {
      auto quoted = ParseQuoted(l);
      if (!quoted) return fail(number);
      name = std::move(quoted->first);
      rest = quoted->second;
      if (!IsStorableValueName(name)) return fail(number);
    }
    if (IsDeletion(rest)) {
      // A deletion line is kept as raw text, placed before the value the key gets next.
      current->kept.push_back(
          KeptText{current->values.size(), std::string(text.substr(reader.begin, reader.end - reader.begin))});
      continue;
    }
    rest = TrimLeft(rest);
    if (rest.empty() || rest.front() != '=') return fail(number);
    auto value = ParseData(TrimLeft(rest.substr(1)));
    if (!value) return fail(number);
    // Example: "A"=dword:1 and then "a"=dword:2 in one key leave a single value named A holding 2.
    const auto [at, added] = positions.try_emplace(LowerAscii(name), current->values.size());
    if (added) {
      current->values.emplace_back(std::move(name), std::move(*value));
    } else {
      current->values[at->second].second = std::move(*value);
    }
  }
  end_foreign();
  return result;
}

std::string FormatHive(const Hive& hive) {
  const std::string_view eol = hive.line_end;
  // The newer header is written whichever one the file had.
  std::string out(kHeader);
  out += eol;
  const std::vector<KeptText>& foreign = hive.kept();
  std::size_t next_foreign = 0;
  auto put_foreign_before = [&](std::size_t key) {
    // Every kept section tagged with an index up to this key is written before it, each after a
    // blank line.
    for (; next_foreign < foreign.size() && foreign[next_foreign].before <= key; ++next_foreign) {
      out += eol;
      AppendKept(out, foreign[next_foreign].text, eol);
    }
  };
  const std::vector<HiveKey>& keys = hive.keys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    put_foreign_before(i);
    const HiveKey& key = keys[i];
    // A blank line separates each key from what comes before it.
    out += eol;
    out += "[HKEY_CURRENT_USER\\";
    out += key.path;
    out += "]";
    out += eol;
    std::size_t next_kept = 0;
    auto put_kept_before = [&](std::size_t value) {
      // The key's kept lines tagged up to this value index go just above it, with no blank line.
      for (; next_kept < key.kept.size() && key.kept[next_kept].before <= value; ++next_kept) {
        AppendKept(out, key.kept[next_kept].text, eol);
      }
    };
    for (std::size_t v = 0; v < key.values.size(); ++v) {
      put_kept_before(v);
      const auto& [name, value] = key.values[v];
      out += name.empty() ? std::string("@") : Quote(name);
      out += '=';
      out += FormatData(value);
      out += eol;
    }
    // Kept lines tagged after the last value go at the end of the key.
    put_kept_before(key.values.size());
  }
  // Foreign sections that came after the last key are written at the end of the file.
  put_foreign_before(keys.size());
  return out;
}

}  // namespace platform
