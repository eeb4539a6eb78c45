#ifndef MORVANE_IO_TEXT_FILES_H_
#define MORVANE_IO_TEXT_FILES_H_

#include <memory>
#include <optional>
#include <string>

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
  // Opens the page `name` of the directory `dir` for writing, as the mode
  // kPage does; a link there is replaced, never written through.
  std::unique_ptr<LineWriter> OpenPage(std::shared_ptr<Directory> dir, const std::string& name);
  // Copies `file` into the directory `dir` under its own name, keeping its
  // data, modification time and permission bits; the old target stays whole
  // when the copy fails, and a link there is replaced. Returns the reason,
  // in the user's text, when it fails.
  std::optional<std::string> CopyInto(const std::string& file, Directory& dir);
  std::optional<std::string> CopyInto(const std::string& file, const std::string& dir);

 private:
  Platform& platform_;
  ReadCache read_cache_;
};

// The user's text for the system error `error` met on the file `path`. A
// missing file whose directory is missing too is a bad file name.
std::string ErrorText(Platform& platform, int error, const std::string& path);

}  // namespace morvane

#endif  // MORVANE_IO_TEXT_FILES_H_
