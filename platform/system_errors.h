#ifndef MORVANE_PLATFORM_SYSTEM_ERRORS_H_
#define MORVANE_PLATFORM_SYSTEM_ERRORS_H_

#include <string>

namespace morvane {

// The text of an input/output error for the system error `errno_value`.
// `directory_missing` tells, for ENOENT, that the file's directory does not
// exist either.
std::string IoErrorText(int errno_value, bool directory_missing);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_SYSTEM_ERRORS_H_
