/*
 * Checks that Now accepts SOURCE_DATE_EPOCH only as a whole signed 64-bit number and reports any
 * other value with the fixed error text around it. It also checks that Now falls back to the
 * platform clock when the variable is unset.
 */
#include "core/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/errors.h"
#include "base/messages.h"
#include "platform/memory_platform.h"

namespace morvane {
namespace {

TEST(Now, SourceDateEpochReplacesTheClock) {
  MemoryPlatform platform;
  struct Case {
    const char* value;
    std::optional<std::int64_t> want;  // nullopt: an error
  };
  // Both 64-bit limits pass. One past the maximum fails, and so do an empty value, a sign alone, a
  // '+', a decimal point and a leading space.
  const Case cases[] = {
      {"1700000000", 1700000000},
      {"0", 0},
      {"-86400", -86400},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"12a", std::nullopt},
      {"", std::nullopt},
      {"1.5", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"-", std::nullopt},
      {"9223372036854775808", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    platform.SetEnvironment("SOURCE_DATE_EPOCH", c.value);
    if (c.want) {
      EXPECT_EQ(Now(platform), *c.want);
    } else {
      try {
        Now(platform);
        ADD_FAILURE() << "no error";
      } catch (const RunError& error) {
        EXPECT_EQ(error.what(),
                  kErrBadSourceDateEpochA + std::string(c.value) + kErrBadSourceDateEpochB);
      }
    }
  }

  // With the variable removed the clock is used, and its second field is dropped: 1234567890 s
  // plus 999999999 gives 1234567890.
  platform.SetEnvironment("SOURCE_DATE_EPOCH", std::nullopt);
  platform.SetClock({1234567890, 999999999});
  EXPECT_EQ(Now(platform), 1234567890);
}

}  // namespace
}  // namespace morvane
