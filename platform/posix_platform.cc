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
#include <random>
#include <utility>

#include "platform/encoding.h"
#include "run/errors.h"
#include "run/messages.h"

namespace morvane {
namespace {

// Files are read, written and compared in blocks of this size.
constexpr std::size_t kBlockSize = 64 * 1024;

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

// Fills `data` unless the file ends first. Returns the count, or -1.
ssize_t ReadFull(int fd, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t count = ReadSome(fd, data + done, size - done);
    if (count < 0) return -1;
    if (count == 0) break;
    done += count;
  }
  return static_cast<ssize_t>(done);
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

// Compares the whole of `temporary`, read from its start, with `old` read
// from where it stands. Returns 0 and sets `same`, or the error of reading
// `temporary`. A page that cannot be read counts as different.
int CompareWithOld(int temporary, int old, bool& same) {
  same = false;
  struct stat new_info;
  struct stat old_info;
  if (::fstat(temporary, &new_info) != 0) return errno;
  if (::fstat(old, &old_info) != 0 || !S_ISREG(old_info.st_mode) ||
      old_info.st_size != new_info.st_size) {
    return 0;
  }
  if (::lseek(temporary, 0, SEEK_SET) != 0) return errno;
  const auto new_block = std::make_unique<char[]>(kBlockSize);
  const auto old_block = std::make_unique<char[]>(kBlockSize);
  for (;;) {
    const ssize_t new_count = ReadFull(temporary, new_block.get(), kBlockSize);
    if (new_count < 0) return errno;
    const ssize_t old_count = ReadFull(old, old_block.get(), kBlockSize);
    if (old_count != new_count) return 0;
    if (std::memcmp(new_block.get(), old_block.get(), new_count) != 0) return 0;
    if (new_count == 0) break;
  }
  same = true;
  return 0;
}

// Copies the rest of `in` to `out` through the kernel when it can, else
// through a buffer. Returns 0 or the error.
int CopyData(int in, int out) {
  bool copied_any = false;
  for (;;) {
    const ssize_t count = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (count > 0) {
      copied_any = true;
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
  const auto block = std::make_unique<char[]>(kBlockSize);
  for (;;) {
    const ssize_t count = ReadSome(in, block.get(), kBlockSize);
    if (count < 0) return errno;
    if (count == 0) return 0;
    if (const int error = WriteAll(out, block.get(), count); error != 0) return error;
  }
}

class FileLineReader : public LineReader {
 public:
  explicit FileLineReader(Fd fd) : fd_(std::move(fd)), block_(new char[kBlockSize]) {}

  bool ReadLine(std::string& line) override {
    line.clear();
    bool has_text = false;
    for (;;) {
      if (pos_ == end_ && !Fill()) return has_text ? Returned() : false;
      if (skip_lf_) {
        // The LF of a CR LF that the last block cut in two.
        skip_lf_ = false;
        if (block_[pos_] == '\n') {
          ++pos_;
          continue;
        }
      }
      std::size_t stop = pos_;
      while (stop < end_ && block_[stop] != '\r' && block_[stop] != '\n' &&
             block_[stop] != '\x1A') {
        ++stop;
      }
      if (stop > pos_) {
        line.append(block_.get() + pos_, stop - pos_);
        has_text = true;
      }
      pos_ = stop;
      if (stop == end_) continue;
      const char mark = block_[stop];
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

 private:
  bool Returned() {
    ++line_number_;
    return true;
  }

  // Reads the next block. Returns false at the end of the file.
  bool Fill() {
    if (at_end_) return false;
    const ssize_t count = ReadSome(fd_.get(), block_.get(), kBlockSize);
    if (count < 0) throw IoError(IoErrorText(errno, false));
    if (count == 0) {
      at_end_ = true;
      return false;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(count);
    return true;
  }

  Fd fd_;
  std::unique_ptr<char[]> block_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool skip_lf_ = false;
  bool at_end_ = false;
  int line_number_ = 0;
};

// Writes lines through a buffer, to a file or to a page's temporary file.
class FileLineWriter : public LineWriter {
 public:
  // `page` and `temporary` are empty for a plain file.
  FileLineWriter(Fd fd, std::string page = {}, std::string temporary = {})
      : fd_(std::move(fd)), page_(std::move(page)), temporary_(std::move(temporary)) {
    buffer_.reserve(kBlockSize);
  }

  ~FileLineWriter() override {
    fd_.Close();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }

  void WriteLine(std::string_view line) override {
    if (error_ == 0 && (closed_ || !fd_.valid())) error_ = EBADF;
    if (error_ != 0) throw IoError(IoErrorText(error_, false));
    buffer_.append(line);
    buffer_ += "\r\n";
    if (buffer_.size() >= kBlockSize) Flush();
  }

  void Close() override {
    if (closed_) return;
    int error = error_;
    if (error == 0 && !buffer_.empty()) {
      error = WriteAll(fd_.get(), buffer_.data(), buffer_.size());
      buffer_.clear();
    }
    if (temporary_.empty()) {
      const int close_error = fd_.Close();
      if (error == 0) error = close_error;
    } else if (error == 0) {
      error = ReplacePage();
    }
    if (error != 0) {
      // A failed page leaves the old page as it was.
      error_ = error;
      fd_.Close();
      if (!temporary_.empty()) ::unlink(temporary_.c_str());
      temporary_.clear();
      throw IoError(IoErrorText(error, false));
    }
    closed_ = true;
  }

 private:
  void Flush() {
    const int error = WriteAll(fd_.get(), buffer_.data(), buffer_.size());
    buffer_.clear();
    if (error != 0) {
      error_ = error;
      throw IoError(IoErrorText(error, false));
    }
  }

  // Puts the temporary file in place of the page, unless the page already
  // holds the same bytes: then the page keeps its date, so tools that sync
  // the site see only real changes. Returns 0 or the error.
  int ReplacePage() {
    bool same = false;
    Fd old(::open(page_.c_str(), O_RDONLY | O_CLOEXEC));
    if (old.valid()) {
      if (const int error = CompareWithOld(fd_.get(), old.get(), same); error != 0) return error;
      old.Close();
    }
    if (same) {
      fd_.Close();
      ::unlink(temporary_.c_str());
      temporary_.clear();
      return 0;
    }
    if (const int error = fd_.Close(); error != 0) return error;
    if (::rename(temporary_.c_str(), page_.c_str()) != 0) return errno;
    temporary_.clear();
    return 0;
  }

  Fd fd_;
  std::string page_;
  std::string temporary_;
  std::string buffer_;
  int error_ = 0;  // the first failure, reported again by every later call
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
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= absolute.size()) {
    std::size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    const std::string name = absolute.substr(start, end - start);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    start = end + 1;
  }
  std::string normal;
  for (const std::string& name : names) normal += "/" + name;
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
    const std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    std::optional<std::string> converted = Utf8ToCp1252(name);
    if (!converted) throw RunError(kErrUnconvertibleName + dir + "/" + PrintableCp1252(name));
    DirEntry entry;
    entry.name = *std::move(converted);
    entry.hidden = name.front() == '.';
    // A link counts as what it points to; a broken link is a file.
    struct stat info;
    if (::stat(Join(native, name).c_str(), &info) == 0) {
      entry.is_directory = S_ISDIR(info.st_mode);
      entry.id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    }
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
  return FileTime{static_cast<std::int64_t>(info.st_mtim.tv_sec),
                  static_cast<std::int32_t>(info.st_mtim.tv_nsec)};
}

void PosixPlatform::MakeDirs(const std::string& path) {
  const std::string native = NativePath(path);
  if (IsDirectoryPath(native)) return;
  // Every level in turn, the outermost first; a level that exists or cannot
  // be made is passed over, and the next mkdir then fails too.
  for (std::size_t slash = native.find('/', 1); slash != std::string::npos;
       slash = native.find('/', slash + 1)) {
    ::mkdir(native.substr(0, slash).c_str(), 0777);
  }
  ::mkdir(native.c_str(), 0777);
}

std::unique_ptr<LineReader> PosixPlatform::OpenRead(const std::string& path) {
  const std::string native = NativePath(path);
  Fd fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) throw IoError(ErrorText(errno, native));
  // A directory opens for reading on Linux; it is no text file.
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) throw IoError(IoErrorText(errno, false));
  if (S_ISDIR(info.st_mode)) throw IoError(IoErrorText(EISDIR, false));
  return std::make_unique<FileLineReader>(std::move(fd));
}

std::unique_ptr<LineWriter> PosixPlatform::OpenWrite(const std::string& path, WriteMode mode) {
  const std::string native = NativePath(path);
  if (mode == WriteMode::kPage) {
    if (IsDirectoryPath(native)) throw IoError(IoErrorText(EISDIR, false));
    // Written beside the page and renamed over it, so that the page is never
    // seen half written and a failed run leaves the old page whole. Created
    // with 0666, the page gets the mode of a newly created file.
    Fd fd;
    std::string temporary;
    const int error = CreateTemporary(ParentOf(native), BaseNameOf(native), 0666, fd, temporary);
    if (error != 0) throw IoError(ErrorText(error, native));
    return std::make_unique<FileLineWriter>(std::move(fd), native, std::move(temporary));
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

  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return failure(errno, source);
  struct stat info;
  if (::fstat(in.get(), &info) != 0) return failure(errno, source);
  if (S_ISDIR(info.st_mode)) return failure(EISDIR, source);

  // The copy is made under a temporary name and renamed over the target, so
  // that nobody sees half a file and a failed copy leaves the old one whole.
  Fd out;
  std::string temporary;
  if (const int error = CreateTemporary(target_dir, name, 0600, out, temporary); error != 0) {
    return failure(error, target);
  }
  int error = CopyData(in.get(), out.get());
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
