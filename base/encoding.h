#ifndef MORVANE_BASE_ENCODING_H_
#define MORVANE_BASE_ENCODING_H_

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The encoding of the engine's text during a run: Windows-1252, or UTF-8 in
// a project whose file says so with the line "ENC    utf-8".
enum class TextEncoding { kWindows1252, kUtf8 };

// The UTF-8 byte-order mark.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Windows-1252 bytes to UTF-8, with the full 256-entry table (0x81, 0x8D,
// 0x8F, 0x90 and 0x9D map to the control characters of the same value).
// Always succeeds.
std::string Cp1252ToUtf8(std::string_view text);

// UTF-8 to Windows-1252; nullopt when the text is not valid UTF-8 or holds a
// character that Windows-1252 lacks.
std::optional<std::string> Utf8ToCp1252(std::string_view text);

// A UTF-8 name as Windows-1252 for messages: every character that has a
// Windows-1252 byte becomes that byte, every other byte becomes "\xNN".
// Always succeeds.
std::string PrintableCp1252(std::string_view text);

// `text`, one of the program's fixed texts (Windows-1252), in `encoding`.
std::string InEncoding(std::string_view text, TextEncoding encoding);
// Engine text in `encoding` as UTF-8 for a terminal or a window: converted
// from Windows-1252, or as it is (invalid bytes included).
std::string ShownAsUtf8(std::string_view text, TextEncoding encoding);

// What a text holds when it is read as UTF-8.
struct Utf8Scan {
  bool valid = true;       // no overlong form, surrogate, cut sequence or stray byte
  bool multibyte = false;  // at least one valid character beyond ASCII
};
Utf8Scan ScanUtf8(std::string_view text);
inline bool IsValidUtf8(std::string_view text) { return ScanUtf8(text).valid; }

// `text` with every byte that belongs to no valid UTF-8 character written as
// "\xNN"; the valid characters stay as they are. Always succeeds.
std::string EscapeInvalidUtf8(std::string_view text);

// Removes a UTF-8 byte-order mark from the start of `line`, if it has one.
void DropByteOrderMark(std::string& line);

}  // namespace morvane

#endif  // MORVANE_BASE_ENCODING_H_
