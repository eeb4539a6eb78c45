/*
 * Provides string helpers that count from 1, ASCII-only case folding, strict 32-bit integer
 * parsing in decimal or hex, lexical handling of absolute paths, and the FNV-1a hash. Copy and
 * CopyFrom clamp their arguments instead of failing. ParseInt wraps TryParseInt with an error
 * message in the project's encoding. LexicalForm builds on PathNames, and its result is the form
 * that IsSameOrInside expects.
 */
#include "base/text.h"

#include <vector>

#include "base/errors.h"
#include "base/messages.h"

namespace morvane {

std::string_view Copy(std::string_view text, std::int64_t start, std::int64_t count) {
  if (start < 1) start = 1;
  const auto size = static_cast<std::int64_t>(text.size());
  if (count <= 0 || start > size) return {};
  // Clamps to what remains: Copy("abcdef", 5, 100) keeps 6-5+1 = 2 characters, "ef".
  if (count > size - start + 1) count = size - start + 1;
  return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

std::string_view CopyFrom(std::string_view text, std::int64_t start) {
  // From any start of 1 or more, the text's size reaches past the end, so Copy clamps it to the
  // rest.
  return Copy(text, start, static_cast<std::int64_t>(text.size()));
}

std::int64_t Pos(std::string_view needle, std::string_view text) {
  const std::size_t at = text.find(needle);
  return at == std::string_view::npos ? 0 : static_cast<std::int64_t>(at) + 1;
}

namespace {
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerChar(c);
  return lower;
}

bool EndsWithIgnoringCase(std::string_view path, std::string_view pattern) {
  // A pattern longer than the path cannot match, and this check also keeps the substr below in
  // range.
  if (pattern.size() > path.size()) return false;
  const std::string_view tail = path.substr(path.size() - pattern.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (LowerChar(tail[i]) != LowerChar(pattern[i])) return false;
  }
  return true;
}

std::string DirectoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return std::string(path.substr(0, slash));
}

std::string_view RemoveTrailingSeparator(std::string_view path) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::optional<std::int32_t> TryParseInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  int base = 10;
  // A sign rules out the hex forms, so "+$10" and "-0x10" fail on their first character that is
  // not a decimal digit.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  } else if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Nothing left after the blanks and the prefix, as in "", "$" or "0x", is no number.
  if (i == text.size()) return std::nullopt;
  // The negative limit is one larger so that -2147483648 parses. Checking after each digit keeps
  // value far below the int64 overflow point.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    if (value > limit) return std::nullopt;
  }
  // Negating 2147483648 gives -2147483648 in int64, which fits the 32-bit cast.
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t ParseInt(std::string_view text, TextEncoding encoding) {
  if (const auto value = TryParseInt(text)) return *value;
  // The text goes in unconverted, between the two halves of the message, which are converted to
  // `encoding`.
  throw ConversionError(InEncoding(kErrNotIntegerA, encoding) + std::string(text) +
                        InEncoding(kErrNotIntegerB, encoding));
}

// The lexical form of an absolute path: no ".", no "..", no repeated "/",
// no trailing "/" ("" for the root).
std::vector<std::string_view> PathNames(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  // `<=` lets the loop take the name after the last "/" even when it is empty, then stop at start
  // = size + 1.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    if (!name.empty() && name != ".") names.push_back(name);
    start = end + 1;
  }
  return names;
}

std::string LexicalForm(std::string_view path) {
  std::vector<std::string_view> parts;
  for (const std::string_view part : PathNames(path)) {
    if (part != "..") {
      parts.push_back(part);
    } else if (!parts.empty()) {
      parts.pop_back();
    }
  }
  std::string form;
  for (std::string_view part : parts) {
    form += '/';
    form += part;
  }
  return form;
}

// True when `inner` is `outer` or lies below it (both in lexical form).
bool IsSameOrInside(const std::string& inner, const std::string& outer) {
  // The "/" check keeps "/ab" out of "/a". An empty outer is the root and holds every path.
  return inner == outer || outer.empty() ||
         (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
          inner[outer.size()] == '/');
}


std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace morvane
