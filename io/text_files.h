#ifndef MORVANE_IO_TEXT_FILES_H_
#define MORVANE_IO_TEXT_FILES_H_

#include <memory>
#include <optional>
#include <string>

#include "io/file_events.h"
#include "io/line_reader.h"
#include "io/line_writer.h"
#include "io/read_cache.h"
#include "platform/platform.h"

namespace morvane {

// The text files of a run, read and written through the platform: lines in
// the program's format, pages replaced only when they change, and the small
// files read again and again kept in memory. One object serves every run of
// the program.
class TextFiles {
 public:
  explicit TextFiles(Platform& platform) : platform_(platform) {}
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;

  // Opens `path` for reading. Throws IoError, carrying the text the user
  // sees, when the file cannot be opened.
  std::unique_ptr<LineReader> OpenRead(const std::string& path);
  // Opens `path` for writing. Throws IoError when it cannot be opened.
  std::unique_ptr<LineWriter> OpenWrite(const std::string& path, WriteMode mode);
  // Opens the file `relative` below the directory `root` for writing, with
  // the mode kCreate or kAppend, following no symbolic link below `root`
  // (which is followed, as it was named): the file is never created,
  // emptied or appended to through a link. `relative` must not climb out
  // of `root`. Throws IoError as OpenWrite does, with the path `root` "/"
  // `relative`, and RunError with kErrLinkRefused, placed at the link, when
  // a link is met. The directory of the file is kept open for the next call
  // until ForgetDirectories.
  std::unique_ptr<LineWriter> OpenWriteBelow(const std::string& root, const std::string& relative,
                                             WriteMode mode);
  // Closes the directories kept open by OpenWriteBelow, so that the next
  // call looks at the disk afresh.
  void ForgetDirectories() { below_.reset(); }

  // Opens the page `name` of the directory `dir` for writing, as the mode
  // kPage does; a link there is replaced, never written through.
  std::unique_ptr<LineWriter> OpenPage(std::shared_ptr<Directory> dir, const std::string& name);
  // Copies `file` into the directory `dir` under its own name, keeping its
  // data, modification time and permission bits; the old target stays whole
  // when the copy fails, and a link there is replaced. Returns the reason,
  // in the user's text, when it fails.
  std::optional<std::string> CopyInto(const std::string& file, Directory& dir);
  std::optional<std::string> CopyInto(const std::string& file, const std::string& dir);

  // Tells `events` (null: nobody) what the files go through from now on:
  // each opening for reading, each page closed and each copy made.
  void SetEvents(FileEvents* events) { events_ = events; }

 private:
  Platform& platform_;
  ReadCache read_cache_;
  FileEvents* events_ = nullptr;
  // The directory of the last file that OpenWriteBelow opened, by the root
  // and the path below it that led there.
  std::string below_key_;
  std::shared_ptr<Directory> below_;
};

// The user's text for the system error `error` met on the file `path`. A
// missing file whose directory is missing too is a bad file name.
std::string ErrorText(Platform& platform, int error, const std::string& path);

}  // namespace morvane

#endif  // MORVANE_IO_TEXT_FILES_H_
