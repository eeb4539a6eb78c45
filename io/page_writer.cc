#include "io/page_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "io/temporary_file.h"
#include "io/text_files.h"
#include "platform/system_errors.h"

namespace morvane {

std::unique_ptr<PageWriter> PageWriter::Open(Platform& platform, std::shared_ptr<Directory> dir,
                                             const std::string& name, FileEvents* events) {
  // A page that is a FIFO or a device is no regular file: it counts as
  // changed, and the open never waits for it. A link is not opened at all.
  Opened<InputFile> old = dir->OpenInput(name);
  if (old.error == EISDIR) throw IoError(IoErrorText(EISDIR, false));
  if (old.file) {
    // The page may stay as it is; a directory where it cannot be replaced
    // is still an error now, as it would be for a new page.
    if (const int error = dir->CheckWritable(); error != 0) {
      throw IoError(ErrorText(platform, error, dir->PathOf(name)));
    }
    return std::unique_ptr<PageWriter>(
        new PageWriter(std::move(dir), name, platform.text_encoding(), std::move(old.file), nullptr,
                       "", events));
  }
  // A new page: written beside its place and renamed there on Close.
  std::string temporary;
  Opened<OutputFile> created = CreateTemporary(*dir, name, platform.text_encoding(), temporary);
  if (created.error != 0) throw IoError(ErrorText(platform, created.error, dir->PathOf(name)));
  return std::unique_ptr<PageWriter>(new PageWriter(std::move(dir), name, platform.text_encoding(), nullptr,
                                                    std::move(created.file),
                                                    std::move(temporary), events));
}

PageWriter::PageWriter(std::shared_ptr<Directory> dir, std::string name, TextEncoding encoding,
                       std::unique_ptr<InputFile> old, std::unique_ptr<OutputFile> temporary,
                       std::string temporary_name, FileEvents* events)
    : dir_(std::move(dir)),
      name_(std::move(name)),
      encoding_(encoding),
      old_(std::move(old)),
      old_size_(old_ ? static_cast<std::size_t>(old_->status().size) : 0),
      file_(std::move(temporary)),
      temporary_(std::move(temporary_name)),
      events_(events) {}

PageWriter::~PageWriter() { Discard(); }

// Closes and removes the temporary file, if there is one.
void PageWriter::Discard() {
  file_.reset();
  if (!temporary_.empty()) dir_->Remove(temporary_);
  temporary_.clear();
}

void PageWriter::Fail(int error) {
  if (!error_) error_.emplace(IoErrorText(error, false));
  throw *error_;
}

void PageWriter::WriteLine(std::string_view line) {
  if (error_) throw *error_;
  if (closed_) Fail(EBADF);
  if (used_ + line.size() + 2 <= kBlockSize) {
    // The usual case: the line and its end fit in the buffer.
    char* end = buffer_.get() + used_;
    // An empty view may have no data at all, which memcpy must not see.
    if (!line.empty()) std::memcpy(end, line.data(), line.size());
    end[line.size()] = '\r';
    end[line.size() + 1] = '\n';
    used_ += line.size() + 2;
    return;
  }
  int error = Put(line);
  if (error == 0) error = Put("\r\n");
  if (error != 0) Fail(error);
}

void PageWriter::Close() {
  if (closed_) return;
  if (error_) {
    Discard();
    throw *error_;
  }
  int error = 0;
  if (old_) {
    if (matched_ + used_ == old_size_ && OldHolds(buffer_.get(), used_)) {
      // The same bytes: the page keeps them and its date.
      old_.reset();
      closed_ = true;
      if (events_) events_->PageClosed(dir_->PathOf(name_), false);
      return;
    }
    error = StartTemporary();
  }
  if (error == 0) error = file_->Write(buffer_.get(), used_);
  used_ = 0;
  if (error == 0) error = file_->Close();
  if (error == 0) error = dir_->Rename(temporary_, name_);
  if (error != 0) {
    // A failed page leaves the old page as it was.
    Discard();
    Fail(error);
  }
  temporary_.clear();
  file_.reset();
  old_.reset();
  closed_ = true;
  if (events_) events_->PageClosed(dir_->PathOf(name_), true);
}

// Adds `bytes` to the buffer, passing the full buffer on first; bytes that
// fill a block by themselves are passed on at once. Returns 0 or the error.
int PageWriter::Put(std::string_view bytes) {
  if (bytes.empty()) return 0;
  if (used_ + bytes.size() <= kBlockSize) {
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return 0;
  }
  if (const int error = Pass(buffer_.get(), used_); error != 0) return error;
  used_ = 0;
  if (bytes.size() >= kBlockSize) return Pass(bytes.data(), bytes.size());
  std::memcpy(buffer_.get(), bytes.data(), bytes.size());
  used_ = bytes.size();
  return 0;
}

// Passes bytes on: dropped when the old page holds the same bytes there,
// else written to the temporary file, which is made at the first
// difference. Returns 0 or the error.
int PageWriter::Pass(const char* data, std::size_t size) {
  if (old_) {
    if (matched_ + size <= old_size_ && OldHolds(data, size)) {
      matched_ += size;
      return 0;
    }
    if (const int error = StartTemporary(); error != 0) return error;
  }
  return file_->Write(data, size);
}

// True when the old page holds `size` bytes equal to `data` at offset
// matched_. A page that cannot be read counts as different.
bool PageWriter::OldHolds(const char* data, std::size_t size) {
  if (!compared_) compared_ = std::make_unique<Block>();
  std::size_t done = 0;
  while (done < size) {
    const std::size_t want = std::min(size - done, kBlockSize);
    const ReadResult read = old_->ReadAt(compared_->get(), want, matched_ + done);
    if (read.error != 0 || read.count == 0 ||
        std::memcmp(compared_->get(), data + done, read.count) != 0) {
      return false;
    }
    done += read.count;
  }
  return true;
}

// Makes the temporary file and copies into it the start that the new bytes
// share with the old page. Returns 0 or the error.
int PageWriter::StartTemporary() {
  Opened<OutputFile> created = CreateTemporary(*dir_, name_, encoding_, temporary_);
  if (created.error != 0) return created.error;
  file_ = std::move(created.file);
  const int error = CopyEqualStart();
  old_.reset();
  return error;
}

// Copies the first matched_ bytes of the old page to the temporary file.
// Returns 0 or the error.
int PageWriter::CopyEqualStart() {
  if (matched_ == 0) return 0;
  if (!compared_) compared_ = std::make_unique<Block>();
  std::size_t done = 0;
  while (done < matched_) {
    const ReadResult read =
        old_->ReadAt(compared_->get(), std::min(matched_ - done, kBlockSize), done);
    if (read.error != 0) return read.error;
    if (read.count == 0) return EIO;  // the page is shorter than it was
    if (const int error = file_->Write(compared_->get(), read.count); error != 0) return error;
    done += read.count;
  }
  return 0;
}

}  // namespace morvane
