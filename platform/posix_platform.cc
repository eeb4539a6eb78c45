#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "base/block.h"
#include "base/encoding.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/text.h"
#include "platform/system_errors.h"

namespace morvane {
namespace {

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

// Reads up to `size` bytes at `offset`, going on after interruptions.
ssize_t ReadSomeAt(int fd, char* data, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t count = ::pread(fd, data, size, static_cast<off_t>(offset));
    if (count >= 0 || errno != EINTR) return count;
  }
}

FileTime TimeOf(const struct timespec& time) {
  return FileTime{static_cast<std::int64_t>(time.tv_sec), static_cast<std::int32_t>(time.tv_nsec)};
}

FileStatus StatusOf(const struct stat& info) {
  FileStatus status;
  status.is_directory = S_ISDIR(info.st_mode);
  status.is_regular = S_ISREG(info.st_mode);
  status.id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.modified = TimeOf(info.st_mtim);
  status.changed = TimeOf(info.st_ctim);
  status.permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
  return status;
}

// Opens `native` for reading when it is a regular file, and fills `info`.
// Returns an invalid descriptor and sets `error` otherwise: a directory, a
// FIFO, a device or a socket is refused as a file without access, since
// reading one may wait for ever (a FIFO with no writer) or never end
// (/dev/zero), and a run must end.
// `dir` is the directory that a relative `native` starts from (AT_FDCWD for
// the current one), and `flags` more flags of the opening (O_NOFOLLOW).
Fd OpenRegularFile(const char* native, struct stat& info, int& error, int dir = AT_FDCWD,
                   int flags = 0) {
  // Opening a FIFO without O_NONBLOCK waits for a writer.
  Fd fd(::openat(dir, native, O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags));
  error = 0;
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
  }
  // O_NONBLOCK stays: it changes nothing for a regular file.
  return error == 0 ? std::move(fd) : Fd();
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

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(Fd fd, const struct stat& info) : fd_(std::move(fd)), status_(StatusOf(info)) {}

  ReadResult Read(char* data, std::size_t size) override {
    const ssize_t count = ReadSome(fd_.get(), data, size);
    if (count < 0) return {0, errno};
    return {static_cast<std::size_t>(count), 0};
  }

  ReadResult ReadAt(char* data, std::size_t size, std::uint64_t offset) override {
    const ssize_t count = ReadSomeAt(fd_.get(), data, size, offset);
    if (count < 0) return {0, errno};
    return {static_cast<std::size_t>(count), 0};
  }

  const FileStatus& status() const override { return status_; }

 private:
  Fd fd_;
  FileStatus status_;
};

class PosixOutputFile : public OutputFile {
 public:
  explicit PosixOutputFile(Fd fd) : fd_(std::move(fd)) {}

  int Write(const char* data, std::size_t size) override {
    if (!fd_.valid()) return EBADF;
    return WriteAll(fd_.get(), data, size);
  }

  int Close() override {
    if (!fd_.valid()) return EBADF;
    return fd_.Close();
  }

 private:
  Fd fd_;
};

// The flags of open() for a file opened for writing in `mode`.
int OutputFlags(OpenMode mode) {
  int flags = O_WRONLY | O_CLOEXEC;
  switch (mode) {
    case OpenMode::kCreate:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OpenMode::kAppend:
      flags |= O_APPEND;
      break;
    case OpenMode::kCreateNew:
      // Created exclusively, so no other file is ever written through the name.
      flags |= O_CREAT | O_EXCL;
      break;
  }
  return flags;
}

// Copies the regular file `file` (engine path; `file_native` on disk) to
// `target`, through the new file `temporary`, both names taken from the
// directory `dir`. `target_path` is the engine's path of the target, for
// the result.
CopyResult CopyFile(const std::string& file, const std::string& file_native, int dir,
                    const std::string& target, const std::string& temporary,
                    const std::string& target_path) {
  struct stat info;
  int open_error = 0;
  Fd in = OpenRegularFile(file_native.c_str(), info, open_error);
  if (open_error != 0) return {open_error, file};

  Fd out(::openat(dir, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.valid()) return {errno, target_path};
  int error = CopyData(in.get(), out.get(), info.st_size);
  if (error == 0 && ::fchmod(out.get(), info.st_mode & 0777) != 0) error = errno;
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (error == 0 && ::futimens(out.get(), times) != 0) error = errno;
  if (const int close_error = out.Close(); error == 0) error = close_error;
  if (error == 0 && ::renameat(dir, temporary.c_str(), dir, target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlinkat(dir, temporary.c_str(), 0);
    return {error, target_path};
  }
  return {};
}

// The name on disk of the entry `name` (engine text in `encoding`) of a
// directory, or nullopt for a name that is no entry's: empty, ".", ".." or
// holding a "/".
std::optional<std::string> EntryName(const std::string& name, TextEncoding encoding) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return std::nullopt;
  }
  return encoding == TextEncoding::kUtf8 ? name : Cp1252ToUtf8(name);
}

// A directory held open by a descriptor that only locates it (O_PATH): it
// needs no right to read the directory, and every call below it is made
// relative to it with links left unfollowed.
class PosixDirectory : public Directory {
 public:
  PosixDirectory(std::string path, Fd fd, TextEncoding encoding)
      : Directory(std::move(path)), fd_(std::move(fd)), encoding_(encoding) {}

  std::optional<FileStatus> Status(const std::string& name) override {
    const std::optional<std::string> entry = EntryName(name, encoding_);
    struct stat info;
    if (!entry || ::fstatat(fd_.get(), entry->c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return std::nullopt;
    }
    FileStatus status = StatusOf(info);
    status.is_link = S_ISLNK(info.st_mode);
    return status;
  }

  Opened<Directory> OpenDirectory(const std::string& name, bool create) override {
    const std::optional<std::string> entry = EntryName(name, encoding_);
    if (!entry) return {nullptr, EINVAL};
    // An existing directory costs the one failed mkdirat.
    if (create) ::mkdirat(fd_.get(), entry->c_str(), 0777);
    Fd fd(::openat(fd_.get(), entry->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return {nullptr, LinkOr(*entry, errno)};
    return {std::make_unique<PosixDirectory>(PathOf(name), std::move(fd), encoding_), 0};
  }

  Opened<InputFile> OpenInput(const std::string& name) override {
    const std::optional<std::string> entry = EntryName(name, encoding_);
    if (!entry) return {nullptr, EINVAL};
    struct stat info;
    int error = 0;
    Fd fd = OpenRegularFile(entry->c_str(), info, error, fd_.get(), O_NOFOLLOW);
    if (error != 0) return {nullptr, error};
    return {std::make_unique<PosixInputFile>(std::move(fd), info), 0};
  }

  Opened<OutputFile> OpenOutput(const std::string& name, OpenMode mode) override {
    const std::optional<std::string> entry = EntryName(name, encoding_);
    if (!entry) return {nullptr, EINVAL};
    Fd fd(::openat(fd_.get(), entry->c_str(), OutputFlags(mode) | O_NOFOLLOW, 0666));
    if (!fd.valid()) return {nullptr, errno};
    return {std::make_unique<PosixOutputFile>(std::move(fd)), 0};
  }

  int Rename(const std::string& from, const std::string& to) override {
    const std::optional<std::string> old_entry = EntryName(from, encoding_);
    const std::optional<std::string> new_entry = EntryName(to, encoding_);
    if (!old_entry || !new_entry) return EINVAL;
    return ::renameat(fd_.get(), old_entry->c_str(), fd_.get(), new_entry->c_str()) == 0 ? 0
                                                                                          : errno;
  }

  void Remove(const std::string& name) override {
    if (const std::optional<std::string> entry = EntryName(name, encoding_)) {
      ::unlinkat(fd_.get(), entry->c_str(), 0);
    }
  }

  int CheckWritable() override {
    // Asked before every page kept as it is; once the answer is yes, it is
    // kept for the life of the handle, which the walk holds for one run.
    if (writable_) return 0;
    if (::faccessat(fd_.get(), ".", W_OK | X_OK, 0) != 0) return errno;
    writable_ = true;
    return 0;
  }

  CopyResult CopyInto(const std::string& file, const std::string& name,
                      const std::string& temporary) override {
    const std::optional<std::string> entry = EntryName(name, encoding_);
    const std::optional<std::string> temporary_entry = EntryName(temporary, encoding_);
    if (!entry || !temporary_entry) return {EINVAL, PathOf(name)};
    return CopyFile(file, NativePath(file, encoding_), fd_.get(), *entry, *temporary_entry,
                    PathOf(name));
  }

 private:
  // ELOOP when the entry `entry` is a symbolic link, else `error`: opening a
  // link as a directory without following it says only ENOTDIR.
  int LinkOr(const std::string& entry, int error) const {
    struct stat info;
    if (::fstatat(fd_.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
      return ELOOP;
    }
    return error;
  }

  Fd fd_;
  // The encoding of the engine's names, the platform's when it was opened.
  TextEncoding encoding_;
  bool writable_ = false;
};

// A lock of flock(), which belongs to the open file: a second opening of
// the same file, in this process or another, cannot take it meanwhile.
class PosixFileLock : public FileLock {
 public:
  PosixFileLock(std::string native, Fd fd) : native_(std::move(native)), fd_(std::move(fd)) {}
  ~PosixFileLock() override {
    // Removed while still held, and only when the name is still this file's,
    // so that whoever takes the lock next finds a file of its own.
    struct stat held;
    struct stat named;
    if (::fstat(fd_.get(), &held) == 0 && ::lstat(native_.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      ::unlink(native_.c_str());
    }
  }

 private:
  std::string native_;
  Fd fd_;
};

// What the holder of a lock wrote into its file, as one line of engine text
// in `encoding`.
std::string HolderOf(int fd, TextEncoding encoding) {
  char text[4096];
  const ssize_t count = ReadSomeAt(fd, text, sizeof text, 0);
  std::string line(text, count > 0 ? static_cast<std::size_t>(count) : 0);
  line = line.substr(0, line.find('\n'));
  if (encoding == TextEncoding::kUtf8) return line;
  std::optional<std::string> converted = Utf8ToCp1252(line);
  return converted ? *std::move(converted) : PrintableCp1252(line);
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

std::string NativePath(const std::string& engine_path, TextEncoding encoding) {
  if (encoding == TextEncoding::kWindows1252) return NativePath(engine_path);
  return engine_path.empty() ? "/" : engine_path;
}

std::string PosixPlatform::NativePath(const std::string& path) const {
  return morvane::NativePath(path, text_encoding());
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
  if (text_encoding() == TextEncoding::kUtf8) return normal;
  std::optional<std::string> converted = Utf8ToCp1252(normal);
  if (!converted) throw RunError(kErrUnconvertibleName + PrintableCp1252(normal));
  return *std::move(converted);
}

PosixPlatform::~PosixPlatform() { ReleaseTree(); }

void PosixPlatform::HoldTree(const std::string& dir) {
  ReleaseTree();
  std::string native = NativePath(dir);
  // Only an absolute path other than the root gains anything.
  if (native.size() < 2 || native.front() != '/' || native.back() == '/') return;
  const int fd = ::open(native.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  held_native_ = std::move(native);
  held_fd_ = fd;
}

void PosixPlatform::ReleaseTree() {
  if (held_fd_ >= 0) ::close(held_fd_);
  held_fd_ = -1;
  held_native_.clear();
}

int PosixPlatform::LookupStart(const std::string& native, const char*& rest) const {
  rest = native.c_str();
  const std::size_t length = held_native_.size();
  if (held_fd_ < 0 || native.compare(0, length, held_native_) != 0) return AT_FDCWD;
  if (native.size() == length) {
    rest = ".";
    return held_fd_;
  }
  // "/tree2" is not below "/tree". The slashes after the tree's path are
  // skipped: a rest that began with one would be looked up from the root.
  std::size_t start = length;
  if (native[start] != '/') return AT_FDCWD;
  while (start < native.size() && native[start] == '/') ++start;
  rest = start < native.size() ? native.c_str() + start : ".";
  return held_fd_;
}

std::vector<DirEntry> PosixPlatform::List(const std::string& dir) {
  // Listed from its whole path: fdopendir() would cost two calls more than
  // the walk down to a directory that is listed once a pass.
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
    // A file system that does not give the type in the listing is asked.
    entry.is_link = found->d_type == DT_LNK ||
                    (found->d_type == DT_UNKNOWN &&
                     ::fstatat(::dirfd(handle), found->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISLNK(info.st_mode));
    if (text_encoding() == TextEncoding::kUtf8) {
      entry.name = name;
      entries.push_back(std::move(entry));
      continue;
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

std::optional<FileStatus> PosixPlatform::Status(const std::string& path) {
  const std::string native = NativePath(path);
  const char* rest = nullptr;
  const int start = LookupStart(native, rest);
  struct stat info;
  if (::fstatat(start, rest, &info, 0) != 0) return std::nullopt;
  return StatusOf(info);
}

void PosixPlatform::MakeDirs(const std::string& path) { MakeDirsNative(NativePath(path)); }

std::optional<std::string> PosixPlatform::RealPath(const std::string& path) {
  char* resolved = ::realpath(NativePath(path).c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string real = resolved;
  std::free(resolved);
  if (real == "/") return std::string();
  std::optional<std::string> converted = Utf8ToCp1252(real);
  return converted ? *std::move(converted) : PrintableCp1252(real);
}

Opened<Directory> PosixPlatform::OpenDirectory(const std::string& path) {
  Fd fd(::open(NativePath(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return {nullptr, errno};
  return {std::make_unique<PosixDirectory>(path, std::move(fd), text_encoding()), 0};
}

Opened<InputFile> PosixPlatform::OpenInput(const std::string& path) {
  struct stat info;
  int error = 0;
  const std::string native = NativePath(path);
  const char* rest = nullptr;
  const int start = LookupStart(native, rest);
  Fd fd = OpenRegularFile(rest, info, error, start);
  if (error != 0) return {nullptr, error};
  return {std::make_unique<PosixInputFile>(std::move(fd), info), 0};
}

Opened<OutputFile> PosixPlatform::OpenOutput(const std::string& path, OpenMode mode) {
  Fd fd(::open(NativePath(path).c_str(), OutputFlags(mode), 0666));
  if (!fd.valid()) return {nullptr, errno};
  return {std::make_unique<PosixOutputFile>(std::move(fd)), 0};
}

int PosixPlatform::Rename(const std::string& from, const std::string& to) {
  return ::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0 ? 0 : errno;
}

void PosixPlatform::Remove(const std::string& path) { ::unlink(NativePath(path).c_str()); }

void PosixPlatform::RemoveDirectory(const std::string& dir) {
  ::rmdir(NativePath(dir).c_str());
}

int PosixPlatform::CheckWritableDirectory(const std::string& dir) {
  return ::access(NativePath(dir).c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

Locked PosixPlatform::LockFile(const std::string& path, const std::string& owner) {
  const std::string native = NativePath(path);
  // The last holder removes the file when it lets go: a lock taken on a
  // file that has lost its name is taken again on the one that has it now.
  for (int attempt = 0; attempt < 100; ++attempt) {
    Fd fd(::open(native.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) return {nullptr, errno, ""};
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      const int error = errno == EAGAIN ? EWOULDBLOCK : errno;
      return {nullptr, error, error == EWOULDBLOCK ? HolderOf(fd.get(), text_encoding()) : ""};
    }
    struct stat held;
    struct stat named;
    if (::fstat(fd.get(), &held) != 0) return {nullptr, errno, ""};
    if (::lstat(native.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      continue;
    }
    // The holder's name is for the one who finds the lock taken; a file
    // that cannot take it still holds the lock.
    const std::string line = NativePath(owner) + "\n";
    if (::ftruncate(fd.get(), 0) == 0) WriteAll(fd.get(), line.data(), line.size());
    return {std::make_unique<PosixFileLock>(native, std::move(fd)), 0, ""};
  }
  return {nullptr, EWOULDBLOCK, ""};
}

CopyResult PosixPlatform::CopyInto(const std::string& file, const std::string& target,
                                   const std::string& temporary) {
  return CopyFile(file, NativePath(file), AT_FDCWD, NativePath(target), NativePath(temporary),
                  target);
}

FileTime PosixPlatform::Clock() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return TimeOf(now);
}

std::optional<std::string> PosixPlatform::Environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

namespace {

// localtime_r need not look at the time zone again by itself, and looking
// (tzset) costs a system call, the zone file's status, when TZ is unset: a run
// dates every template in both passes. So the zone is looked at again when TZ
// has changed, or when a second has passed since the last look.
void RefreshTimeZone() {
  thread_local std::optional<std::string> last_tz;
  thread_local std::int64_t last_look = -1;
  const char* tz = std::getenv("TZ");
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  const bool same_tz = last_tz.has_value() == (tz != nullptr) && (tz == nullptr || *last_tz == tz);
  if (same_tz && last_look == now.tv_sec) return;
  ::tzset();
  last_tz = tz == nullptr ? std::nullopt : std::optional<std::string>(tz);
  last_look = now.tv_sec;
}

}  // namespace

std::string PosixPlatform::DateText(std::int64_t when, bool with_time) {
  RefreshTimeZone();
  const auto seconds = static_cast<std::time_t>(when);
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) throw ConversionError(kErrBadDate);
  std::string text = FormatTime(::nl_langinfo(D_FMT), local);
  const bool midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
  if (with_time && !midnight) text += " " + FormatTime(::nl_langinfo(T_FMT), local);
  const bool utf8_locale = IsUtf8Codeset(::nl_langinfo(CODESET));
  if (text_encoding() == TextEncoding::kUtf8) {
    // A locale of another codeset is taken for the Windows-1252 that it
    // nearly always is (or the ASCII of the C locale).
    return utf8_locale ? text : Cp1252ToUtf8(text);
  }
  if (utf8_locale) {
    if (std::optional<std::string> converted = Utf8ToCp1252(text)) return *std::move(converted);
  }
  return text;
}

}  // namespace morvane
