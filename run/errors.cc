/*
 * Builds the text and place of errors that end a run: a location set only once, a message for each
 * errno value, and a closing full stop.
 */
#include "run/errors.h"

#include <cerrno>

#include "run/messages.h"

namespace morvane {

void RunError::SetLocationIfEmpty(const std::string& file, int line) {
  // The first location given is kept, so a later, outer call cannot overwrite it. A line of 0 or
  // less gives the file alone.
  if (!location_.empty()) return;
  location_ = file;
  if (line > 0) location_ += std::string(kLocationLine) + std::to_string(line);
}

std::string IoErrorText(int errno_value, bool directory_missing) {
  switch (errno_value) {
    case ENOENT:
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
      return kErrIoPrefix + std::to_string(errno_value);
  }
}

std::string WithFullStop(std::string_view text) {
  std::string shown(text);
  if (!shown.empty() && static_cast<unsigned char>(shown.back()) > '.') shown += '.';
  return shown;
}

}  // namespace morvane
