// Text-to-integer conversion against a second, plainly written model of the
// same rules: leading blanks, then a sign and decimal digits, or without a
// sign a hexadecimal number after "$", "x", "X", "0x" or "0X"; nothing may
// follow; the value must fit in 32 signed bits. A conversion that fails must
// raise the conversion error that names the text.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/messages.h"
#include "base/text.h"

namespace {

bool AllDigits(std::string_view digits, int base) {
  if (digits.empty()) return false;
  for (const char c : digits) {
    const bool decimal = c >= '0' && c <= '9';
    const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!decimal && !(base == 16 && hex)) return false;
  }
  return true;
}

std::optional<std::int32_t> Model(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text.remove_prefix(first);
  bool negative = false;
  int base = 10;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  } else if (text[0] == '$' || text[0] == 'x' || text[0] == 'X') {
    base = 16;
    text.remove_prefix(1);
  }
  if (!AllDigits(text, base)) return std::nullopt;
  // Leading zeros never change the value; what is left must fit in 64 bits
  // before the 32-bit range is checked.
  const std::size_t significant = text.find_first_not_of('0');
  if (significant == std::string_view::npos) return 0;
  text.remove_prefix(significant);
  if (text.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

[[noreturn]] void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "integer conversion: %s for \"%.*s\"\n", what, static_cast<int>(text.size()),
               text.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> want = Model(text);
  const std::optional<std::int32_t> got = morvane::TryParseInt(text);
  if (got != want) Fail("TryParseInt differs from the model", text);
  try {
    const std::int32_t value = morvane::ParseInt(text);
    if (!want || value != *want) Fail("ParseInt accepted a bad text", text);
  } catch (const morvane::ConversionError& error) {
    if (want) Fail("ParseInt refused a good text", text);
    const std::string message =
        morvane::kErrNotIntegerA + std::string(text) + morvane::kErrNotIntegerB;
    // what() is a C string: a text holding a NUL byte is shown up to it.
    if (std::strcmp(error.what(), message.c_str()) != 0) {
      Fail("the error does not name the text", text);
    }
  }
  return 0;
}
