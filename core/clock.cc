/*
 * Gives the current time in whole seconds, with a set SOURCE_DATE_EPOCH taking the place of the
 * platform clock.
 */
#include "core/clock.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "base/encoding.h"
#include "base/errors.h"
#include "base/messages.h"

namespace morvane {

std::int64_t Now(Platform& platform) {
  const std::optional<std::string> value = platform.Environment("SOURCE_DATE_EPOCH");
  if (!value) return platform.Clock().seconds;
  const std::string_view text(*value);
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // from_chars rejects an empty value, a leading '+' or space, and a value out of range. The end
  // check also rejects trailing characters, so "12a" fails instead of giving 12.
  if (error != std::errc() || end != text.data() + text.size()) {
    const TextEncoding encoding = platform.text_encoding();
    // The rejected value is made displayable according to the project's encoding before it goes
    // into the message.
    const std::string shown =
        encoding == TextEncoding::kUtf8 ? EscapeInvalidUtf8(text) : PrintableCp1252(text);
    throw RunError(InEncoding(kErrBadSourceDateEpochA, encoding) + shown +
                   InEncoding(kErrBadSourceDateEpochB, encoding));
  }
  return seconds;
}

}  // namespace morvane
