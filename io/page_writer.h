#ifndef MORVANE_IO_PAGE_WRITER_H_
#define MORVANE_IO_PAGE_WRITER_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/block.h"
#include "base/errors.h"
#include "io/file_events.h"
#include "io/line_writer.h"
#include "platform/platform.h"

namespace morvane {

// Writes a page so that it is replaced only when its bytes change, and is
// never seen half written. While the bytes written so far are the start of
// the page already there, they are only compared with it, block by block,
// and nothing is written at all. At the first difference, or from the start
// when there is no old page, a temporary file beside the page takes the
// equal start (copied from the old page) and then the rest; Close renames it
// over the page. An unchanged page thus costs reads only and keeps its date,
// which is what upload and sync tools look at.
class PageWriter : public LineWriter {
 public:
  // Opens the page `name` of the directory `dir` for writing. A page that is
  // a symbolic link counts as new: the link is replaced, never written
  // through. Throws IoError when the page is a directory, when it is new and
  // cannot be created, or when it exists and its directory would not let it
  // be replaced. `platform` words the errors. `events`, when not null, is
  // told how the page was closed.
  static std::unique_ptr<PageWriter> Open(Platform& platform, std::shared_ptr<Directory> dir,
                                          const std::string& name, FileEvents* events = nullptr);
  ~PageWriter() override;

  void WriteLine(std::string_view line) override;
  void Close() override;

 private:
  // `old` is the page already there (a regular file), or null; `temporary`
  // is the temporary file already made when there is no old page.
  PageWriter(std::shared_ptr<Directory> dir, std::string name, TextEncoding encoding,
             std::unique_ptr<InputFile> old,
             std::unique_ptr<OutputFile> temporary, std::string temporary_name,
             FileEvents* events);

  int Put(std::string_view bytes);
  int Pass(const char* data, std::size_t size);
  bool OldHolds(const char* data, std::size_t size);
  int StartTemporary();
  int CopyEqualStart();
  void Discard();
  [[noreturn]] void Fail(int error);

  std::shared_ptr<Directory> dir_;  // the page's directory
  std::string name_;                // the page's name in it
  TextEncoding encoding_;           // the encoding of the names
  std::unique_ptr<InputFile> old_;  // the old page while the new bytes still equal its start
  std::size_t old_size_ = 0;
  std::size_t matched_ = 0;           // bytes found equal to the old page's and dropped
  std::unique_ptr<OutputFile> file_;  // the temporary file, once there is one
  std::string temporary_;             // its name in dir_
  Block buffer_;
  std::size_t used_ = 0;             // bytes waiting in buffer_
  std::unique_ptr<Block> compared_;  // the old page's bytes, a block at a time
  std::optional<IoError> error_;     // the first failure, reported again by every later call
  bool closed_ = false;
  FileEvents* events_;
};

}  // namespace morvane

#endif  // MORVANE_IO_PAGE_WRITER_H_
