#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

#include "base/encoding.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/text.h"
#include "platform/system_errors.h"

namespace morvane {
namespace {

// Files are read, written and compared in blocks of this size.
constexpr std::size_t kBlockSize = 64 * 1024;

// Blocks that wait for the next file. A run opens and closes files by the
// thousand; a block taken fresh from the system each time would be mapped,
// faulted in and given back again for every file. Plain globals, never
// destroyed, so a block may come back at any time, even at exit.
constexpr int kSpareBlocks = 16;
std::mutex g_spare_mutex;
char* g_spare_blocks[kSpareBlocks];
int g_spare_count = 0;

// A buffer of kBlockSize bytes, not cleared, taken from the spare blocks
// when there is one and given back to them when it goes.
class Block {
 public:
  Block() {
    {
      const std::lock_guard<std::mutex> lock(g_spare_mutex);
      if (g_spare_count > 0) data_ = g_spare_blocks[--g_spare_count];
    }
    if (data_ == nullptr) data_ = new char[kBlockSize];
  }
  ~Block() {
    {
      const std::lock_guard<std::mutex> lock(g_spare_mutex);
      if (g_spare_count < kSpareBlocks) {
        g_spare_blocks[g_spare_count++] = std::exchange(data_, nullptr);
        return;
      }
    }
    delete[] data_;
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  char* get() const { return data_; }

 private:
  char* data_ = nullptr;
};

// A file descriptor that is closed when the object goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }

  // Closes the descriptor now. Returns the error of close(), or 0. The
  // descriptor is released even when close() fails, so it is never retried.
  int Close() {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0 || ::close(fd) == 0 || errno == EINTR) return 0;
    return errno;
  }

 private:
  int fd_ = -1;
};

std::string ParentOf(const std::string& native) {
  const std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

std::string BaseNameOf(const std::string& native) {
  const std::size_t slash = native.rfind('/');
  return slash == std::string::npos ? native : native.substr(slash + 1);
}

// `name` inside the directory `dir`, both native.
std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

bool IsDirectoryPath(const std::string& native) {
  struct stat info;
  return ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes the directory `native` and, when its parent is missing, the
// missing levels first, the outermost first. Silent on failure: a level that
// cannot be made makes the levels below it fail too. An existing directory
// costs one call, a new one below an existing parent two.
void MakeDirsNative(const std::string& native) {
  if (::mkdir(native.c_str(), 0777) == 0 || errno != ENOENT) return;
  const std::string parent = ParentOf(native);
  if (parent == native || parent == "/" || parent == ".") return;
  MakeDirsNative(parent);
  ::mkdir(native.c_str(), 0777);
}

// The user's text for the failure `error` on the file `native`. A missing
// file whose directory is missing too is a bad file name.
std::string ErrorText(int error, const std::string& native) {
  return IoErrorText(error, error == ENOENT && !IsDirectoryPath(ParentOf(native)));
}

// Reads up to `size` bytes, going on after interruptions. Returns the count,
// 0 at the end of the file, or -1 with errno set.
ssize_t ReadSome(int fd, char* data, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(fd, data, size);
    if (count >= 0 || errno != EINTR) return count;
  }
}

// Writes every byte, going on after short writes. Returns 0 or the error.
int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t count = ::write(fd, data, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += count;
    size -= count;
  }
  return 0;
}

// Opens `native` for reading when it is a regular file, and fills `info`.
// Returns an invalid descriptor and sets `error` otherwise: a directory, a
// FIFO, a device or a socket is refused as a file without access, since
// reading one may wait for ever (a FIFO with no writer) or never end
// (/dev/zero), and a run must end.
Fd OpenRegularFile(const std::string& native, struct stat& info, int& error) {
  // Opening a FIFO without O_NONBLOCK waits for a writer.
  Fd fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  error = 0;
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
  }
  // O_NONBLOCK stays: it changes nothing for a regular file.
  return error == 0 ? std::move(fd) : Fd();
}

// Creates a new hidden file beside the file `name` of the directory `dir`
// (both native), with the permission bits `mode` less the umask. Returns 0 or
// the error of the creation.
int CreateTemporary(const std::string& dir, const std::string& name, mode_t mode, Fd& fd,
                    std::string& path) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  // Keep the name well below the system's limit of 255 bytes, cutting the
  // file's own name between two UTF-8 characters.
  std::size_t keep = std::min<std::size_t>(name.size(), 200);
  while (keep > 0 && keep < name.size() &&
         (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
    --keep;
  }
  const std::string stem = Join(dir, "." + name.substr(0, keep) + ".morvane-");
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = stem;
    for (int i = 0; i < 6; ++i) candidate += kLetters[random() % (sizeof kLetters - 1)];
    // Created exclusively, so no other file is ever written through the name.
    const int created = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (created >= 0) {
      fd = Fd(created);
      path = std::move(candidate);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Copies the rest of `in`, a file of `size` bytes when it was opened, to
// `out` through the kernel when it can, else through a buffer. Returns 0 or
// the error.
int CopyData(int in, int out, off_t size) {
  bool copied_any = false;
  off_t copied = 0;
  for (;;) {
    const ssize_t count = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (count > 0) {
      copied_any = true;
      copied += count;
      // The size it had is copied: no call more to learn that nothing follows.
      if (size > 0 && copied >= size) return 0;
      continue;
    }
    if (count == 0 && copied_any) return 0;
    if (count < 0 && errno == EINTR) continue;
    // Some file systems refuse the kernel copy, or report nothing for files
    // whose size they do not know: go on by reading. The offsets of both
    // files stand after the bytes already copied.
    if (count == 0 || errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
        errno == EPERM || errno == EBADF || errno == ETXTBSY) {
      break;
    }
    return errno;
  }
  const Block block;
  for (;;) {
    const ssize_t count = ReadSome(in, block.get(), kBlockSize);
    if (count < 0) return errno;
    if (count == 0) return 0;
    if (const int error = WriteAll(out, block.get(), count); error != 0) return error;
  }
}

// Copies the first `size` bytes of `in` to `out` at its offset, through the
// kernel when it can, else through a buffer. Returns 0 or the error.
int CopyPrefix(int in, int out, std::size_t size) {
  loff_t in_offset = 0;
  while (size > 0) {
    const ssize_t count = ::copy_file_range(in, &in_offset, out, nullptr, size, 0);
    if (count > 0) {
      size -= count;
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count == 0) return EIO;  // the file is shorter than it was
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
        errno != EPERM && errno != EBADF && errno != ETXTBSY) {
      return errno;
    }
    break;
  }
  const Block block;
  while (size > 0) {
    ssize_t count;
    do {
      count = ::pread(in, block.get(), std::min(size, kBlockSize), in_offset);
    } while (count < 0 && errno == EINTR);
    if (count < 0) return errno;
    if (count == 0) return EIO;
    if (const int error = WriteAll(out, block.get(), count); error != 0) return error;
    in_offset += count;
    size -= count;
  }
  return 0;
}

// Reads lines from an open file, a block at a time, or from the whole text
// of a file kept in memory.
class FileLineReader : public LineReader {
 public:
  // `size` is the size of a regular file when it was opened, or -1;
  // `modified` its modification time then.
  FileLineReader(Fd fd, off_t size, FileTime modified)
      : fd_(std::move(fd)), block_(std::in_place), left_(size), modified_(modified) {}
  FileLineReader(std::shared_ptr<const std::string> text, FileTime modified)
      : text_(std::move(text)), left_(static_cast<off_t>(text_->size())), modified_(modified) {}

  bool ReadLine(std::string& line) override {
    line.clear();
    bool has_text = false;
    for (;;) {
      if (pos_ == end_ && !Fill()) return has_text ? Returned() : false;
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
      if (stop > pos_) {
        line.append(data_ + pos_, stop - pos_);
        has_text = true;
      }
      pos_ = stop;
      if (stop == end_) continue;
      const char mark = data_[stop];
      ++pos_;
      if (mark == '\x1A') {
        // Nothing after a Ctrl+Z is read; the text before it on its line
        // still makes a line.
        at_end_ = true;
        pos_ = end_;
        return has_text ? Returned() : false;
      }
      skip_lf_ = mark == '\r';
      return Returned();
    }
  }

  int line_number() const override { return line_number_; }
  std::optional<FileTime> modified() const override { return modified_; }

 private:
  bool Returned() {
    ++line_number_;
    return true;
  }

  // The position of the next `mark` in the block from pos_ on, or end_,
  // found again only once the last one found lies behind. So each kind of
  // line end is looked for once per block, however long the lines are.
  std::size_t Next(std::size_t& known, char mark) {
    if (known < pos_ || known == kUnknown) {
      const void* hit = std::memchr(data_ + pos_, mark, end_ - pos_);
      known = hit == nullptr ? end_ : static_cast<const char*>(hit) - data_;
    }
    return known;
  }

  // Reads the next block. Returns false at the end of the file.
  bool Fill() {
    // A regular file read as far as its size at the opening is read to its
    // end: no read is spent on learning that nothing follows.
    if (at_end_ || left_ == 0) return false;
    ssize_t count;
    if (text_) {
      data_ = text_->data();
      count = static_cast<ssize_t>(text_->size());
    } else {
      data_ = block_->get();
      count = ReadSome(fd_.get(), block_->get(), kBlockSize);
      if (count < 0) throw IoError(IoErrorText(errno, false));
    }
    if (count == 0) {
      at_end_ = true;
      return false;
    }
    // A file that grew meanwhile is read until read() finds its end.
    left_ = left_ >= count ? left_ - count : -1;
    pos_ = 0;
    end_ = static_cast<std::size_t>(count);
    next_cr_ = next_lf_ = next_end_ = kUnknown;
    return true;
  }

  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

  Fd fd_;
  std::optional<Block> block_;               // reading a file
  std::shared_ptr<const std::string> text_;  // or a text kept in memory
  const char* data_ = nullptr;               // the block's bytes
  std::size_t next_cr_ = kUnknown;           // where the next CR, LF and Ctrl+Z of the
  std::size_t next_lf_ = kUnknown;           // block stand (end_ when there is none)
  std::size_t next_end_ = kUnknown;
  off_t left_;  // bytes of a regular file not read yet, or -1: read until the end
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool skip_lf_ = false;
  bool at_end_ = false;
  int line_number_ = 0;
  FileTime modified_;
};

FileTime ModifiedOf(const struct stat& info) {
  return FileTime{static_cast<std::int64_t>(info.st_mtim.tv_sec),
                  static_cast<std::int32_t>(info.st_mtim.tv_nsec)};
}

// What a file's stat says about its contents: a change to the file changes
// its change time, and nearly always its size or modification time too.
struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
  struct timespec changed {};

  explicit FileState(const struct stat& info)
      : device(info.st_dev),
        inode(info.st_ino),
        size(info.st_size),
        modified(info.st_mtim),
        changed(info.st_ctim) {}
  bool operator==(const FileState& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

}  // namespace

// The texts of the small files that a run opens again and again: the
// project file, read before every template, and the header, menu and footer
// that every page includes. A file's text is kept from its second opening
// in a short while on, and served again for as long as its stat is the one
// it had when it was read, which costs one stat instead of an open, a read
// and a close. At most kEntries files of at most one block each are kept,
// so the memory does not grow with the site.
class ReadCache {
 public:
  struct Entry {
    std::string path;  // native
    std::optional<FileState> state;
    std::shared_ptr<const std::string> text;  // null until kept
  };

  // The entry of `native`, made the most recent; a new entry (`seen` false)
  // replaces the least recent one.
  Entry& Touch(const std::string& native, bool& seen) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& entry) { return entry.path == native; });
    seen = found != entries_.end();
    if (!seen) {
      if (entries_.size() < kEntries) entries_.emplace_back();
      found = entries_.end() - 1;
      *found = Entry{native, std::nullopt, nullptr};
    }
    std::rotate(entries_.begin(), found, found + 1);
    return entries_.front();
  }

  // Forgets the text of `native`, which is being written.
  void Forget(const std::string& native) {
    for (Entry& entry : entries_) {
      if (entry.path == native) entry.text.reset();
    }
  }

  // True when a file whose state is `state` may be kept: its last change is
  // old enough that a change coming after this reading cannot carry the
  // same time (file times are coarser than the clock).
  static bool Settled(const FileState& state) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto nanoseconds = [](const struct timespec& time) {
      return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    constexpr std::int64_t kSettled = 100 * 1000000;  // 0.1 s
    return nanoseconds(state.changed) + kSettled < nanoseconds(now) &&
           nanoseconds(state.modified) + kSettled < nanoseconds(now);
  }

 private:
  static constexpr std::size_t kEntries = 8;
  std::vector<Entry> entries_;
};

namespace {

// Writes the lines of a plain file through a buffer.
class FileLineWriter : public LineWriter {
 public:
  explicit FileLineWriter(Fd fd) : fd_(std::move(fd)) {}

  void WriteLine(std::string_view line) override {
    if (error_ == 0 && (closed_ || !fd_.valid())) error_ = EBADF;
    if (error_ != 0) throw IoError(IoErrorText(error_, false));
    buffer_.append(line);
    buffer_ += "\r\n";
    if (buffer_.size() >= kBlockSize) {
      error_ = WriteAll(fd_.get(), buffer_.data(), buffer_.size());
      buffer_.clear();
      if (error_ != 0) throw IoError(IoErrorText(error_, false));
    }
  }

  void Close() override {
    if (closed_) return;
    int error = error_;
    if (error == 0 && !buffer_.empty()) {
      error = WriteAll(fd_.get(), buffer_.data(), buffer_.size());
      buffer_.clear();
    }
    const int close_error = fd_.Close();
    if (error == 0) error = close_error;
    if (error != 0) {
      error_ = error;
      throw IoError(IoErrorText(error, false));
    }
    closed_ = true;
  }

 private:
  Fd fd_;
  std::string buffer_;  // grows to a block at most, or to one long line
  int error_ = 0;       // the first failure, reported again by every later call
  bool closed_ = false;
};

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
  // `old` is the page already there (a regular file of `old_size` bytes), or
  // invalid; `temporary` is the temporary file already made when there is no
  // old page.
  PageWriter(std::string page, Fd old, std::size_t old_size, Fd temporary,
             std::string temporary_path)
      : page_(std::move(page)),
        old_(std::move(old)),
        old_size_(old_size),
        fd_(std::move(temporary)),
        temporary_(std::move(temporary_path)) {}

  ~PageWriter() override {
    fd_.Close();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }

  void WriteLine(std::string_view line) override {
    if (error_ == 0 && closed_) error_ = EBADF;
    if (error_ == 0 && used_ + line.size() + 2 <= kBlockSize) {
      // The usual case: the line and its end fit in the buffer.
      char* end = buffer_.get() + used_;
      // An empty view may have no data at all, which memcpy must not see.
      if (!line.empty()) std::memcpy(end, line.data(), line.size());
      end[line.size()] = '\r';
      end[line.size() + 1] = '\n';
      used_ += line.size() + 2;
      return;
    }
    if (error_ == 0) error_ = Put(line);
    if (error_ == 0) error_ = Put("\r\n");
    if (error_ != 0) throw IoError(IoErrorText(error_, false));
  }

  void Close() override {
    if (closed_) return;
    int error = error_;
    if (error == 0 && old_.valid()) {
      if (matched_ + used_ == old_size_ && OldHolds(buffer_.get(), used_)) {
        // The same bytes: the page keeps them and its date.
        old_.Close();
        closed_ = true;
        return;
      }
      error = StartTemporary();
    }
    if (error == 0) error = WriteAll(fd_.get(), buffer_.get(), used_);
    used_ = 0;
    if (error == 0) error = fd_.Close();
    if (error == 0 && ::rename(temporary_.c_str(), page_.c_str()) != 0) error = errno;
    if (error != 0) {
      // A failed page leaves the old page as it was.
      error_ = error;
      fd_.Close();
      if (!temporary_.empty()) ::unlink(temporary_.c_str());
      temporary_.clear();
      throw IoError(IoErrorText(error, false));
    }
    temporary_.clear();
    old_.Close();
    closed_ = true;
  }

 private:
  // Adds `bytes` to the buffer, passing the full buffer on first; bytes that
  // fill a block by themselves are passed on at once. Returns 0 or the error.
  int Put(std::string_view bytes) {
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
  int Pass(const char* data, std::size_t size) {
    if (old_.valid()) {
      if (matched_ + size <= old_size_ && OldHolds(data, size)) {
        matched_ += size;
        return 0;
      }
      if (const int error = StartTemporary(); error != 0) return error;
    }
    return WriteAll(fd_.get(), data, size);
  }

  // True when the old page holds `size` bytes equal to `data` at offset
  // matched_. A page that cannot be read counts as different.
  bool OldHolds(const char* data, std::size_t size) {
    if (!compared_) compared_ = std::make_unique<Block>();
    std::size_t done = 0;
    while (done < size) {
      const std::size_t want = std::min(size - done, kBlockSize);
      const ssize_t count =
          ::pread(old_.get(), compared_->get(), want, static_cast<off_t>(matched_ + done));
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0 || std::memcmp(compared_->get(), data + done, count) != 0) return false;
      done += count;
    }
    return true;
  }

  // Makes the temporary file and copies into it the start that the new bytes
  // share with the old page. Returns 0 or the error.
  int StartTemporary() {
    // Created with 0666, the page gets the mode of a newly created file.
    if (const int error =
            CreateTemporary(ParentOf(page_), BaseNameOf(page_), 0666, fd_, temporary_);
        error != 0) {
      return error;
    }
    const int error = CopyPrefix(old_.get(), fd_.get(), matched_);
    old_.Close();
    return error;
  }

  std::string page_;
  Fd old_;  // the old page while the new bytes still equal its start
  std::size_t old_size_;
  std::size_t matched_ = 0;  // bytes found equal to the old page's and dropped
  Fd fd_;                    // the temporary file, once there is one
  std::string temporary_;
  Block buffer_;
  std::size_t used_ = 0;             // bytes waiting in buffer_
  std::unique_ptr<Block> compared_;  // the old page's bytes, a block at a time
  int error_ = 0;                    // the first failure, reported again by every later call
  bool closed_ = false;
};

// The byte that places a name in walking order: a to z count as A to Z.
unsigned char WalkKey(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte;
}

// Walking order: names compared with a-z taken as A-Z; names equal that way
// by their own bytes.
bool WalkOrder(const DirEntry& a, const DirEntry& b) {
  const std::size_t common = std::min(a.name.size(), b.name.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char key_a = WalkKey(a.name[i]);
    const unsigned char key_b = WalkKey(b.name[i]);
    if (key_a != key_b) return key_a < key_b;
  }
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return a.name < b.name;  // std::string compares bytes as unsigned
}

bool IsUtf8Codeset(const char* codeset) {
  std::string normal;
  for (const char* c = codeset; *c != '\0'; ++c) {
    if (*c == '-' || *c == '_') continue;
    normal += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c + ('a' - 'A') : *c);
  }
  return normal == "utf8";
}

std::string FormatTime(const char* format, const std::tm& local) {
  if (*format == '\0') return {};
  for (std::size_t size = 128; size <= 16384; size *= 4) {
    std::string text(size, '\0');
    const std::size_t length = std::strftime(text.data(), size, format, &local);
    if (length > 0) {
      text.resize(length);
      return text;
    }
  }
  return {};
}

}  // namespace

std::string NativePath(const std::string& engine_path) {
  if (engine_path.empty()) return "/";
  return Cp1252ToUtf8(engine_path);
}

std::string PosixPlatform::ProjectFilePath(const std::string& typed) {
  std::string absolute = typed;
  if (typed.empty() || typed.front() != '/') {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error) throw IoError(IoErrorText(error.value(), false));
    absolute = current.string() + "/" + typed;
  }
  // Lexical normalisation: repeated "/" and "." go, ".." takes the previous
  // name away (and stays at the root).
  std::string normal = LexicalForm(absolute);
  if (normal.empty()) normal = "/";
  std::optional<std::string> converted = Utf8ToCp1252(normal);
  if (!converted) throw RunError(kErrUnconvertibleName + PrintableCp1252(normal));
  return *std::move(converted);
}

std::vector<DirEntry> PosixPlatform::List(const std::string& dir) {
  const std::string native = NativePath(dir);
  DIR* handle = ::opendir(native.c_str());
  if (handle == nullptr) return {};
  const std::unique_ptr<DIR, int (*)(DIR*)> closer(handle, ::closedir);
  std::vector<DirEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* found = ::readdir(handle);
    if (found == nullptr) {
      if (errno != 0) return {};
      break;
    }
    const std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry;
    entry.hidden = name.front() == '.';
    // A regular file needs no stat: the listing's type says it all. A link
    // counts as what it points to, a broken link as a file; a directory's
    // identity comes from its stat.
    struct stat info;
    if (found->d_type != DT_REG && ::fstatat(::dirfd(handle), found->d_name, &info, 0) == 0) {
      entry.is_directory = S_ISDIR(info.st_mode);
      entry.id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    }
    std::optional<std::string> converted = Utf8ToCp1252(name);
    if (!converted) {
      // A hidden directory is never counted, walked or mirrored, so its
      // name never reaches the engine and cannot stop a run.
      if (entry.hidden && entry.is_directory) continue;
      throw RunError(kErrUnconvertibleName + dir + "/" + PrintableCp1252(name));
    }
    entry.name = *std::move(converted);
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), WalkOrder);
  return entries;
}

std::optional<FileId> PosixPlatform::DirectoryId(const std::string& dir) {
  struct stat info;
  if (::stat(NativePath(dir).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool PosixPlatform::IsFile(const std::string& path) {
  struct stat info;
  return ::stat(NativePath(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool PosixPlatform::IsDirectory(const std::string& path) {
  return IsDirectoryPath(NativePath(path));
}

std::optional<FileTime> PosixPlatform::ModTime(const std::string& path) {
  struct stat info;
  if (::stat(NativePath(path).c_str(), &info) != 0) return std::nullopt;
  return ModifiedOf(info);
}

void PosixPlatform::MakeDirs(const std::string& path) { MakeDirsNative(NativePath(path)); }

PosixPlatform::PosixPlatform() : read_cache_(std::make_unique<ReadCache>()) {}

PosixPlatform::~PosixPlatform() = default;

std::unique_ptr<LineReader> PosixPlatform::OpenRead(const std::string& path) {
  const std::string native = NativePath(path);
  bool seen = false;
  ReadCache::Entry& entry = read_cache_->Touch(native, seen);
  if (entry.text) {
    struct stat info;
    if (::stat(native.c_str(), &info) == 0 && entry.state == FileState(info)) {
      return std::make_unique<FileLineReader>(entry.text, ModifiedOf(info));
    }
    entry.text.reset();
  }
  struct stat info;
  int error = 0;
  Fd fd = OpenRegularFile(native, info, error);
  if (error != 0) throw IoError(ErrorText(error, native));
  const FileState state(info);
  if (seen && info.st_size <= static_cast<off_t>(kBlockSize) && ReadCache::Settled(state)) {
    // Opened again: keep its text, when it reads whole.
    auto text = std::make_shared<std::string>(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text->size()) {
      const ssize_t count = ReadSome(fd.get(), text->data() + done, text->size() - done);
      if (count <= 0) break;
      done += static_cast<std::size_t>(count);
    }
    if (done == text->size()) {
      entry.state = state;
      entry.text = text;
      return std::make_unique<FileLineReader>(std::move(text), ModifiedOf(info));
    }
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) throw IoError(IoErrorText(errno, false));
  }
  return std::make_unique<FileLineReader>(std::move(fd), info.st_size, ModifiedOf(info));
}

std::unique_ptr<LineWriter> PosixPlatform::OpenWrite(const std::string& path, WriteMode mode) {
  const std::string native = NativePath(path);
  read_cache_->Forget(native);
  if (mode == WriteMode::kPage) {
    // O_NONBLOCK: a page that is a FIFO must not stop the run; it is no
    // regular file and counts as changed.
    Fd old(::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info;
    if (old.valid() && ::fstat(old.get(), &info) != 0) old.Close();
    if (old.valid() && S_ISDIR(info.st_mode)) throw IoError(IoErrorText(EISDIR, false));
    if (old.valid() && S_ISREG(info.st_mode)) {
      // The page may stay as it is; a directory where it cannot be replaced
      // is still an error now, as it would be for a new page.
      if (::access(ParentOf(native).c_str(), W_OK | X_OK) != 0) {
        throw IoError(ErrorText(errno, native));
      }
      return std::make_unique<PageWriter>(native, std::move(old),
                                          static_cast<std::size_t>(info.st_size), Fd(), "");
    }
    // A new page: written beside its place and renamed there on Close.
    Fd fd;
    std::string temporary;
    const int error = CreateTemporary(ParentOf(native), BaseNameOf(native), 0666, fd, temporary);
    if (error != 0) throw IoError(ErrorText(error, native));
    return std::make_unique<PageWriter>(native, Fd(), 0, std::move(fd), std::move(temporary));
  }
  const int flags = mode == WriteMode::kCreate ? O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC
                                               : O_WRONLY | O_APPEND | O_CLOEXEC;
  Fd fd(::open(native.c_str(), flags, 0666));
  if (!fd.valid()) throw IoError(ErrorText(errno, native));
  return std::make_unique<FileLineWriter>(std::move(fd));
}

CopyResult PosixPlatform::CopyInto(const std::string& file, const std::string& dir) {
  const std::string source = NativePath(file);
  const std::string target_dir = NativePath(dir);
  const std::string name = BaseNameOf(source);
  const std::string target = Join(target_dir, name);
  const auto failure = [](int error, const std::string& native) {
    return CopyResult{false, ErrorText(error, native)};
  };

  struct stat info;
  int open_error = 0;
  Fd in = OpenRegularFile(source, info, open_error);
  if (open_error != 0) return failure(open_error, source);

  // The copy is made under a temporary name and renamed over the target, so
  // that nobody sees half a file and a failed copy leaves the old one whole.
  Fd out;
  std::string temporary;
  if (const int error = CreateTemporary(target_dir, name, 0600, out, temporary); error != 0) {
    return failure(error, target);
  }
  int error = CopyData(in.get(), out.get(), info.st_size);
  if (error == 0 && ::fchmod(out.get(), info.st_mode & 0777) != 0) error = errno;
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (error == 0 && ::futimens(out.get(), times) != 0) error = errno;
  if (const int close_error = out.Close(); error == 0) error = close_error;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return failure(error, target);
  }
  return {};
}

std::int64_t PosixPlatform::Now() {
  const char* value = std::getenv("SOURCE_DATE_EPOCH");
  if (value == nullptr) return static_cast<std::int64_t>(std::time(nullptr));
  // An optional "-" and decimal digits within a signed 64-bit integer.
  const std::string_view text(value);
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw RunError(kErrBadSourceDateEpochA + PrintableCp1252(text) + kErrBadSourceDateEpochB);
  }
  return seconds;
}

std::string PosixPlatform::DateText(std::int64_t when, bool with_time) {
  // localtime_r need not look at TZ again by itself.
  ::tzset();
  const auto seconds = static_cast<std::time_t>(when);
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) throw ConversionError(kErrBadDate);
  std::string text = FormatTime(::nl_langinfo(D_FMT), local);
  const bool midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
  if (with_time && !midnight) text += " " + FormatTime(::nl_langinfo(T_FMT), local);
  if (IsUtf8Codeset(::nl_langinfo(CODESET))) {
    if (std::optional<std::string> converted = Utf8ToCp1252(text)) return *std::move(converted);
  }
  return text;
}

}  // namespace morvane
