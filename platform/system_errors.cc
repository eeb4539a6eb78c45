/*
 * Maps a POSIX errno value to the user's error text, with related errors sharing one message.
 */
#include "platform/system_errors.h"

#include <cerrno>

#include "base/messages.h"

namespace morvane {

std::string IoErrorText(int errno_value, bool directory_missing) {
  switch (errno_value) {
    case ENOENT:
      // ENOENT splits on the flag: a missing directory makes the name itself bad.
      return directory_missing ? kErrBadFileName : kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kErrBadFileName;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kErrAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return kErrDiskFull;
    default:
      // Any other error appends its number to the prefix, so EIO ends in its number.
      return kErrIoPrefix + std::to_string(errno_value);
  }
}

}  // namespace morvane
