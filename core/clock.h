#ifndef MORVANE_CORE_CLOCK_H_
#define MORVANE_CORE_CLOCK_H_

#include <cstdint>

#include "platform/platform.h"

namespace morvane {

// The current time in seconds since the epoch, or the value of
// SOURCE_DATE_EPOCH when it is set, so that a build can be repeated byte for
// byte. Throws RunError when SOURCE_DATE_EPOCH is set but not a whole number
// (an optional "-" and decimal digits within a signed 64-bit integer).
std::int64_t Now(Platform& platform);

}  // namespace morvane

#endif  // MORVANE_CORE_CLOCK_H_
