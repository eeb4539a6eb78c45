#ifndef MORVANE_BASE_TEXT_H_
#define MORVANE_BASE_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/encoding.h"

namespace morvane {

// Taking characters from a line never fails: a start below 1 counts as 1, a
// start beyond the end or a count of 0 or less yields nothing, and a count
// beyond the end yields what is there. Positions count from 1.
std::string_view Copy(std::string_view text, std::int64_t start, std::int64_t count);
// The text from column `start` to the end.
std::string_view CopyFrom(std::string_view text, std::int64_t start);
// Position (from 1) of the first occurrence of `needle` in `text`, or 0.
std::int64_t Pos(std::string_view needle, std::string_view text);

// Changes only the ASCII letters A to Z.
std::string LowerAscii(std::string_view text);

// True when the last characters of `path` equal `pattern`, both lower-cased
// (ASCII only). An empty pattern matches every path.
bool EndsWithIgnoringCase(std::string_view path, std::string_view pattern);

// The directory part of `path`: what comes before its last "/" ("" for a
// file of the root, "." when there is no "/").
std::string DirectoryOf(std::string_view path);

// Drops one trailing "/".
std::string_view RemoveTrailingSeparator(std::string_view path);

// The names of `path` between its "/", in order, without the empty ones
// (of "//", or of a "/" at either end) and without ".": "/a//./b/../c/"
// gives "a", "b", "..", "c". They show into `path`.
std::vector<std::string_view> PathNames(std::string_view path);

// The lexical form of an absolute path: no ".", no "..", no repeated "/",
// no trailing "/" ("" for the root).
std::string LexicalForm(std::string_view path);
// True when the lexical path `inner` is `outer` or lies below it.
bool IsSameOrInside(const std::string& inner, const std::string& outer);

// The FNV-1a 64-bit hash of `bytes`, going on from `hash` (the hash of the
// bytes before them; by default none): a check of what a file holds, and a
// short key for a path.
inline constexpr std::uint64_t kFnv1aStart = 14695981039346656037ull;
std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash = kFnv1aStart);

// Leading blanks, then an optional sign and decimal digits, or without a sign
// a hexadecimal number after "$", "x", "X", "0x" or "0X"; nothing may follow.
// nullopt for an empty text or a value outside the 32-bit signed range.
std::optional<std::int32_t> TryParseInt(std::string_view text);
// As TryParseInt; throws ConversionError naming the text on failure, its
// message in `encoding`, the encoding of `text`.
std::int32_t ParseInt(std::string_view text, TextEncoding encoding = TextEncoding::kWindows1252);

}  // namespace morvane

#endif  // MORVANE_BASE_TEXT_H_
