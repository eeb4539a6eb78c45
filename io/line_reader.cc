#include "io/line_reader.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void LineReader::WatchBytes(char first, char second) {
  watched_[0] = first;
  watched_[1] = second;
  watching_ = true;
}

bool LineReader::ReadLine(std::string_view& line) {
  // The usual case, taken in one step: a line that ends in the block, after
  // a line end that the block did not cut in two.
  if (pos_ < end_ && !skip_lf_) {
    mark_count_ = 0;
    const std::size_t stop = Scan(0);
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
  mark_count_ = 0;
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
    const std::size_t stop = Scan(joined_.size());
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

// The position of the first CR, LF or Ctrl+Z in the block from pos_ on, or
// end_ when there is none. The watched bytes before it are added to marks_,
// `offset` plus their distance from pos_. One pass over the bytes, sixteen
// at a time where the processor has the instructions for it.
std::size_t LineReader::Scan(std::size_t offset) {
  if (!watching_) return ScanForEnd();
  const char* const start = data_ + pos_;
  const char* const end = data_ + end_;
  const char* at = start;
  // Adds the watched bytes of `bits`, sixteen bytes from `from` on.
  const auto add_marks = [&](const char* from, unsigned bits) {
    if (mark_capacity_ - mark_count_ < 16) GrowMarks();
    const auto base = static_cast<std::uint32_t>(offset + static_cast<std::size_t>(from - start));
    std::uint32_t* const marks = marks_;
    for (; bits != 0; bits &= bits - 1) {
      marks[mark_count_++] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
    }
  };
#if defined(__SSE2__)
  if (end_ >= 16) {
    // LF and Ctrl+Z differ only in the bit 0x10: one comparison finds both.
    const __m128i bit_10 = _mm_set1_epi8(0x10);
    const __m128i ctrl_z = _mm_set1_epi8('\x1A');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i first = _mm_set1_epi8(watched_[0]);
    const __m128i second = _mm_set1_epi8(watched_[1]);
    // The bytes from `from` on that are line ends, and those watched; the
    // first `skip` bits are left out.
    const auto bits_at = [&](const char* from, unsigned skip, unsigned& watched_bits) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(bytes, bit_10), ctrl_z),
                                        _mm_cmpeq_epi8(bytes, cr));
      const __m128i watched =
          _mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second));
      watched_bits = static_cast<unsigned>(_mm_movemask_epi8(watched)) >> skip << skip;
      return static_cast<unsigned>(_mm_movemask_epi8(ends)) >> skip << skip;
    };
    // The bits of an end, and the watched bytes before it.
    const auto stop_at = [&](const char* from, unsigned end_bits, unsigned watched_bits) {
      const int stop = std::countr_zero(end_bits);
      if (watched_bits != 0) add_marks(from, watched_bits & ((1u << stop) - 1));
      return static_cast<std::size_t>(from - data_) + static_cast<std::size_t>(stop);
    };
    for (; end - at >= 16; at += 16) {
      unsigned watched_bits;
      const unsigned end_bits = bits_at(at, 0, watched_bits);
      if ((end_bits | watched_bits) == 0) continue;
      if (end_bits != 0) return stop_at(at, end_bits, watched_bits);
      add_marks(at, watched_bits);
    }
    if (at == end) return end_;
    // The last sixteen bytes of the block, read from its end, with the
    // bytes before `at` left out.
    const char* const from = end - 16;
    unsigned watched_bits;
    const unsigned end_bits = bits_at(from, static_cast<unsigned>(at - from), watched_bits);
    if (end_bits != 0) return stop_at(from, end_bits, watched_bits);
    add_marks(from, watched_bits);
    return end_;
  }
#endif
  for (; at < end; ++at) {
    const char c = *at;
    if (c == '\r' || c == '\n' || c == '\x1A') break;
    if (c == watched_[0] || c == watched_[1]) {
      if (mark_count_ == mark_capacity_) GrowMarks();
      marks_[mark_count_++] = static_cast<std::uint32_t>(offset + static_cast<std::size_t>(at - start));
    }
  }
  return static_cast<std::size_t>(at - data_);
}

// As Scan, for a reader that watches no byte.
std::size_t LineReader::ScanForEnd() const {
  const char* const end = data_ + end_;
  const char* at = data_ + pos_;
#if defined(__SSE2__)
  if (end_ >= 16) {
    const __m128i bit_10 = _mm_set1_epi8(0x10);
    const __m128i ctrl_z = _mm_set1_epi8('\x1A');
    const __m128i cr = _mm_set1_epi8('\r');
    for (;;) {
      const char* from = at;
      unsigned skip = 0;
      if (end - at < 16) {
        if (at == end) return end_;
        from = end - 16;
        skip = static_cast<unsigned>(at - from);
      }
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(bytes, bit_10), ctrl_z),
                                        _mm_cmpeq_epi8(bytes, cr));
      const unsigned end_bits = static_cast<unsigned>(_mm_movemask_epi8(ends)) >> skip << skip;
      if (end_bits != 0) {
        return static_cast<std::size_t>(from - data_) +
               static_cast<std::size_t>(std::countr_zero(end_bits));
      }
      at = from + 16;
    }
  }
#endif
  for (; at < end; ++at) {
    if (*at == '\r' || *at == '\n' || *at == '\x1A') break;
  }
  return static_cast<std::size_t>(at - data_);
}

// Makes room for more marks, kept from line to line.
void LineReader::GrowMarks() {
  const std::size_t capacity = 2 * mark_capacity_;
  auto marks = std::make_unique_for_overwrite<std::uint32_t[]>(capacity);
  std::copy_n(marks_, mark_count_, marks.get());
  more_marks_ = std::move(marks);
  marks_ = more_marks_.get();
  mark_capacity_ = capacity;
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
  return true;
}

}  // namespace morvane
