#ifndef MORVANE_IO_FILE_EVENTS_H_
#define MORVANE_IO_FILE_EVENTS_H_

#include <string>

#include "platform/platform.h"

namespace morvane {

// Told what the text files of the runs go through, for a program that
// follows the runs from outside the engine (a watch counts the pages and
// copies and watches the files read). The calls come from the run, as it
// goes, and change nothing in it.
class FileEvents {
 public:
  virtual ~FileEvents() = default;
  // The file `path` was opened for reading, and was then as `status` says.
  virtual void FileRead(const std::string& path, const FileStatus& status) = 0;
  // The page `path` was closed whole: replaced by new bytes (`replaced`), or
  // kept as it was because its bytes did not change.
  virtual void PageClosed(const std::string& path, bool replaced) = 0;
  // The file `file` was copied into the directory `dir`.
  virtual void FileCopied(const std::string& file, const std::string& dir) = 0;
};

}  // namespace morvane

#endif  // MORVANE_IO_FILE_EVENTS_H_
