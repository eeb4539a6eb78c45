#ifndef MORVANE_IO_LINE_READER_H_
#define MORVANE_IO_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <string_view>

#include "base/block.h"
#include "platform/platform.h"

namespace morvane {

// Reads a text file line by line. A line ends at CR LF, at CR or at a lone
// LF; a byte 0x1A ends the file. Lines are returned without their line end,
// never trimmed, of any length.
class LineReader {
 public:
  // Reads the open file `file` a block at a time.
  explicit LineReader(std::unique_ptr<InputFile> file);
  // Reads the whole text of a file, kept in memory; `modified` is the file's
  // modification time.
  LineReader(std::shared_ptr<const std::string> text, FileTime modified);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Reads the next line into `line`. Returns false at the end of the file.
  // Throws IoError when the file cannot be read.
  bool ReadLine(std::string& line);
  // As above, without a copy: `line` shows the line where it stands in the
  // block read, or in the reader's own storage when it reaches across a
  // block's end. It stays valid until the next read.
  bool ReadLine(std::string_view& line);
  // Looks, while reading each line, for the bytes `first` and `second` too
  // (neither of them a line end): marks() then tells where they stand. The
  // same scan finds the line's end, so finding them costs next to nothing.
  void WatchBytes(char first, char second);
  // Where the watched bytes stand in the line last returned by ReadLine,
  // from its start, in ascending order; empty when no byte is watched.
  std::span<const std::uint32_t> marks() const { return {marks_, mark_count_}; }
  // Number of the line last returned by ReadLine, counted from 1.
  int line_number() const { return line_number_; }
  // The file's modification time when it was opened.
  std::optional<FileTime> modified() const { return modified_; }

 private:
  bool Returned() {
    ++line_number_;
    return true;
  }
  bool ReadLineAcrossBlocks(std::string_view& line);
  std::size_t Scan(std::size_t offset);
  std::size_t ScanForEnd() const;
  void GrowMarks();
  bool Fill();

  std::unique_ptr<InputFile> file_;          // reading a file
  std::optional<Block> block_;               // its bytes, a block at a time
  std::shared_ptr<const std::string> text_;  // or a text kept in memory
  std::string joined_;                       // a line that reaches across blocks
  const char* data_ = nullptr;               // the block's bytes
  // The bytes watched (a CR, which never stands inside a line, when none
  // is), and where they stand in the line being read.
  char watched_[2] = {'\r', '\r'};
  bool watching_ = false;
  // Most lines hold a few: they are kept in the reader itself, and on the
  // heap only when a line holds more.
  std::uint32_t own_marks_[64];
  std::unique_ptr<std::uint32_t[]> more_marks_;
  std::uint32_t* marks_ = own_marks_;
  std::size_t mark_count_ = 0;
  std::size_t mark_capacity_ = std::size(own_marks_);
  // Bytes of the file not read yet as its size was at the opening, or -1:
  // read until a read finds the end.
  std::int64_t left_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool skip_lf_ = false;
  bool at_end_ = false;
  int line_number_ = 0;
  FileTime modified_;
};

}  // namespace morvane

#endif  // MORVANE_IO_LINE_READER_H_
