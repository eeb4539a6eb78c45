#include "io/line_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/errors.h"
#include "platform/system_errors.h"

namespace morvane {

LineReader::LineReader(std::unique_ptr<InputFile> file)
    : file_(std::move(file)),
      block_(std::in_place),
      left_(file_->status().is_regular ? static_cast<std::int64_t>(file_->status().size) : -1),
      modified_(file_->status().modified) {}

LineReader::LineReader(std::shared_ptr<const std::string> text, FileTime modified)
    : text_(std::move(text)),
      left_(static_cast<std::int64_t>(text_->size())),
      modified_(modified) {}

bool LineReader::ReadLine(std::string& line) {
  std::string_view view;
  const bool read = ReadLine(view);
  line.assign(view);
  return read;
}

bool LineReader::ReadLine(std::string_view& line) {
  // The usual case, taken in one step: a line that ends in the block, after
  // a line end that the block did not cut in two.
  if (pos_ < end_ && !skip_lf_) {
    const std::size_t stop =
        std::min(std::min(Next(next_cr_, '\r'), Next(next_lf_, '\n')), Next(next_end_, '\x1A'));
    if (stop < end_ && data_[stop] != '\x1A') {
      line = std::string_view(data_ + pos_, stop - pos_);
      pos_ = stop + 1;
      if (data_[stop] == '\r') {
        // The LF of a CR LF, unless the block ends between them.
        if (pos_ == end_) {
          skip_lf_ = true;
        } else if (data_[pos_] == '\n') {
          ++pos_;
        }
      }
      return Returned();
    }
  }
  return ReadLineAcrossBlocks(line);
}

// The general case: a line that reaches the block's end, the file's end or
// a Ctrl+Z.
bool LineReader::ReadLineAcrossBlocks(std::string_view& line) {
  line = {};
  joined_.clear();
  bool has_text = false;
  for (;;) {
    if (pos_ == end_ && !Fill()) {
      line = joined_;
      return has_text ? Returned() : false;
    }
    if (skip_lf_) {
      // The LF of a CR LF that the last block cut in two.
      skip_lf_ = false;
      if (data_[pos_] == '\n') {
        ++pos_;
        continue;
      }
    }
    const std::size_t stop =
        std::min({Next(next_cr_, '\r'), Next(next_lf_, '\n'), Next(next_end_, '\x1A')});
    std::string_view piece(data_ + pos_, stop - pos_);
    if (stop > pos_) has_text = true;
    pos_ = stop;
    if (stop == end_) {
      // The next read reuses the block: what the line holds so far is kept.
      joined_.append(piece);
      continue;
    }
    if (!joined_.empty()) {
      joined_.append(piece);
      piece = joined_;
    }
    line = piece;
    const char mark = data_[stop];
    ++pos_;
    if (mark == '\x1A') {
      // Nothing after a Ctrl+Z is read; the text before it on its line
      // still makes a line.
      at_end_ = true;
      pos_ = end_;
      return has_text ? Returned() : false;
    }
    if (mark == '\r') {
      // The LF of a CR LF, unless the block ends between them.
      if (pos_ == end_) {
        skip_lf_ = true;
      } else if (data_[pos_] == '\n') {
        ++pos_;
      }
    }
    return Returned();
  }
}

// The position of the next `mark` in the block from pos_ on, or end_, found
// again only once the last one found lies behind. So each kind of line end
// is looked for once per block, however long the lines are.
std::size_t LineReader::Next(std::size_t& known, char mark) {
  if (known < pos_ || known == kUnknown) {
    const void* hit = std::memchr(data_ + pos_, mark, end_ - pos_);
    known = hit == nullptr ? end_ : static_cast<const char*>(hit) - data_;
  }
  return known;
}

// Reads the next block. Returns false at the end of the file.
bool LineReader::Fill() {
  // A regular file read as far as its size at the opening is read to its
  // end: no read is spent on learning that nothing follows.
  if (at_end_ || left_ == 0) return false;
  std::size_t count;
  if (text_) {
    data_ = text_->data();
    count = text_->size();
  } else {
    data_ = block_->get();
    const ReadResult read = file_->Read(block_->get(), kBlockSize);
    if (read.error != 0) throw IoError(IoErrorText(read.error, false));
    count = read.count;
  }
  if (count == 0) {
    at_end_ = true;
    return false;
  }
  // A file that grew meanwhile is read until a read finds its end.
  const auto signed_count = static_cast<std::int64_t>(count);
  left_ = left_ >= signed_count ? left_ - signed_count : -1;
  pos_ = 0;
  end_ = count;
  next_cr_ = next_lf_ = next_end_ = kUnknown;
  return true;
}

}  // namespace morvane
