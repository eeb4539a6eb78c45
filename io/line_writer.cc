/*
 * Collects lines, each ended by CR LF, in buffer_ and writes them out once the buffer holds a
 * block or more. Close writes what is left, then closes the file.
 */
#include "io/line_writer.h"

#include <cerrno>
#include <utility>

#include "base/block.h"
#include "platform/system_errors.h"

namespace morvane {

FileLineWriter::FileLineWriter(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}

// Keeps only the first error, so neither a later failure nor EBADF after Close replaces it.
void FileLineWriter::Fail(int error) {
  if (!error_) error_.emplace(IoErrorText(error, false));
  throw *error_;
}

void FileLineWriter::WriteLine(std::string_view line) {
  if (error_) throw *error_;
  if (closed_) Fail(EBADF);
  buffer_.append(line);
  buffer_ += "\r\n";
  // One long line can make this write larger than a block. The buffer is dropped even when the
  // write fails.
  if (buffer_.size() >= kBlockSize) {
    const int error = file_->Write(buffer_.data(), buffer_.size());
    buffer_.clear();
    if (error != 0) Fail(error);
  }
}

void FileLineWriter::Close() {
  if (closed_) return;
  if (error_) throw *error_;
  int error = 0;
  if (!buffer_.empty()) {
    error = file_->Write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  const int close_error = file_->Close();
  // A failed write takes precedence over the close's error, but the file is closed either way.
  if (error == 0) error = close_error;
  if (error != 0) Fail(error);
  closed_ = true;
}

}  // namespace morvane
