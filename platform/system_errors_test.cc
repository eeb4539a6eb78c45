/*
 * Checks IoErrorText on a table of cases: every mapped errno, ENOENT both ways, and two unmapped
 * errors, where EXDEV with the flag set shows the flag only matters for ENOENT.
 */
#include "platform/system_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/messages.h"

namespace morvane {
namespace {

TEST(IoErrorText, MapsSystemErrorsToTheUsersText) {
  struct Case {
    int error;
    bool directory_missing;
    std::string want;
  };
  const Case cases[] = {
      {ENOENT, false, kErrFileNotFound}, {ENOENT, true, kErrBadFileName},
      {ENOTDIR, false, kErrBadFileName}, {ENAMETOOLONG, false, kErrBadFileName},
      {EMFILE, false, kErrTooManyFiles}, {ENFILE, false, kErrTooManyFiles},
      {EACCES, false, kErrAccessDenied}, {EPERM, false, kErrAccessDenied},
      {EROFS, false, kErrAccessDenied},  {EISDIR, false, kErrAccessDenied},
      {ENOSPC, false, kErrDiskFull},     {EDQUOT, false, kErrDiskFull},
      {EIO, false, "Erreur E/S 5"},      {EXDEV, true, "Erreur E/S 18"},
  };
  for (const Case& c : cases) {
    // The traced number tells which row failed, since all rows share one assertion.
    SCOPED_TRACE(c.error);
    EXPECT_EQ(IoErrorText(c.error, c.directory_missing), c.want);
  }
}

}  // namespace
}  // namespace morvane
