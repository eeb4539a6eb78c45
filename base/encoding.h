#ifndef MORVANE_BASE_ENCODING_H_
#define MORVANE_BASE_ENCODING_H_

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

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


}  // namespace morvane

#endif  // MORVANE_BASE_ENCODING_H_
