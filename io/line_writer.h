#ifndef MORVANE_IO_LINE_WRITER_H_
#define MORVANE_IO_LINE_WRITER_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "platform/platform.h"

namespace morvane {

// Writes a text file; every line ends with CR LF. Destroying a writer that
// was not closed releases the file without reporting anything (a page's
// temporary file is removed then).
class LineWriter {
 public:
  virtual ~LineWriter() = default;
  // Throws IoError when the line cannot be written.
  virtual void WriteLine(std::string_view line) = 0;
  // Flushes and closes the file; for a page, replaces the page with the new
  // bytes only when they differ. Throws IoError on failure (a full disk is
  // reported here at the latest).
  virtual void Close() = 0;
};

enum class WriteMode {
  kCreate,  // created, or emptied if it exists
  kAppend,  // the file must exist already
  kPage,    // written to a temporary file that replaces the page on Close
  // A new, empty file (with the mode of a new file) takes the name's place
  // at once and is then written: a file or a symbolic link of that name is
  // replaced, never written through.
  kFresh,
};

// Writes the lines of a plain file through a buffer. After a failure every
// later call reports the first failure again.
class FileLineWriter : public LineWriter {
 public:
  explicit FileLineWriter(std::unique_ptr<OutputFile> file);

  void WriteLine(std::string_view line) override;
  void Close() override;

 private:
  // Records the failure `error` (a system error number), unless one came
  // first, and throws the first.
  [[noreturn]] void Fail(int error);

  std::unique_ptr<OutputFile> file_;
  std::string buffer_;  // grows to a block at most, or to one long line
  std::optional<IoError> error_;
  bool closed_ = false;
};

}  // namespace morvane

#endif  // MORVANE_IO_LINE_WRITER_H_
