#ifndef MORVANE_PLATFORM_PLATFORM_H_
#define MORVANE_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/encoding.h"

namespace morvane {

// Identity of a directory on disk, used to recognise a directory that is
// already on the walked path (a symbolic-link cycle).
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// One entry of a directory listing. `name` is the entry's name without its
// directory, in the engine's text.
struct DirEntry {
  std::string name;
  bool is_directory = false;
  bool hidden = false;   // the name begins with "."
  bool is_link = false;  // a symbolic link, described above as what it points to
  FileId id;             // meaningful for directories only
};

// A point in time, to the nanosecond: a file's times and the clock.
struct FileTime {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
  auto operator<=>(const FileTime&) const = default;
};

// What the file system says about a file, links followed unless said
// otherwise. A change to a file's bytes changes its change time, and nearly
// always its size or modification time too.
struct FileStatus {
  bool is_directory = false;
  bool is_regular = false;  // a plain file: no directory, FIFO, device or socket
  bool is_link = false;     // a symbolic link itself, where links are not followed
  FileId id;
  std::uint64_t size = 0;
  FileTime modified;
  FileTime changed;
  std::uint32_t permissions = 0;  // the mode's permission bits (07777)
  bool operator==(const FileStatus&) const = default;
};

// What a read gave: `count` bytes (0 at the end of the file), or the system's
// error number (errno) in `error`.
struct ReadResult {
  std::size_t count = 0;
  int error = 0;
};

// A regular file open for reading. Destroying it closes it.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `size` bytes at the file's offset and moves the offset on.
  // A read may give fewer bytes than asked (as one interrupted by a signal
  // does) and gives 0 only at the end of the file.
  virtual ReadResult Read(char* data, std::size_t size) = 0;
  // Reads up to `size` bytes at `offset`, leaving the file's offset alone.
  virtual ReadResult ReadAt(char* data, std::size_t size, std::uint64_t offset) = 0;
  // The file's status when it was opened.
  virtual const FileStatus& status() const = 0;
};

// A file open for writing. Destroying it closes it without reporting
// anything.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all `size` bytes at the end of what was written. Returns 0 or
  // the system's error number; after a failure part of the bytes may have
  // reached the file.
  virtual int Write(const char* data, std::size_t size) = 0;
  // Closes the file. Returns 0 or the system's error number (a full disk may
  // be reported only here); the file is closed either way.
  virtual int Close() = 0;
};

enum class OpenMode {
  kCreate,     // created with the permission bits 0666 less the umask, or emptied
  kAppend,     // the file must exist already
  kCreateNew,  // created as by kCreate; fails with EEXIST when the name exists
};

// A file just opened, or the system's error number when it could not be.
template <typename File>
struct Opened {
  std::unique_ptr<File> file;
  int error = 0;
};

// What a copy gave: 0, or the system's error number and the path (the file
// copied or the target) that it concerns.
struct CopyResult {
  int error = 0;
  std::string path;
  bool ok() const { return error == 0; }
};

// A directory held open. Its entries are reached by their names (no "/" in
// one, and neither "." nor "..": EINVAL), and a symbolic link met as an
// entry is never followed: a link where a directory or a file is opened
// fails with ELOOP. The directory stays the one that was opened, whatever
// later happens to the path that led to it, so a link put in the place of
// the directory, or of a directory above it, cannot lead a write elsewhere.
class Directory {
 public:
  explicit Directory(std::string path) : path_(std::move(path)) {}
  virtual ~Directory() = default;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  // The engine's path by which the directory was opened, for messages.
  const std::string& path() const { return path_; }
  // The engine's path of the entry `name`.
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }

  // The status of the entry `name`, a link not followed, or nullopt when it
  // cannot be read.
  virtual std::optional<FileStatus> Status(const std::string& name) = 0;
  // The sub-directory `name`, made first (with the mode 0777 less the umask)
  // when `create` and it is missing.
  virtual Opened<Directory> OpenDirectory(const std::string& name, bool create) = 0;
  // As Platform::OpenInput and Platform::OpenOutput, for the entry `name`.
  virtual Opened<InputFile> OpenInput(const std::string& name) = 0;
  virtual Opened<OutputFile> OpenOutput(const std::string& name, OpenMode mode) = 0;
  // Gives the entry `from` the name `to`, both in this directory, replacing
  // a file or a link of that name (the link itself, not what it points to).
  // Returns 0 or the system's error number.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Removes the file or link `name`. Silent on failure.
  virtual void Remove(const std::string& name) = 0;
  // 0 when files can be created in this directory, else the system's error.
  virtual int CheckWritable() = 0;
  // As Platform::CopyInto, `file` being a path (links followed) and the
  // copy and its temporary file entries of this directory.
  virtual CopyResult CopyInto(const std::string& file, const std::string& name,
                              const std::string& temporary) = 0;

 private:
  std::string path_;
};

// A lock held on a file. Releasing it (destroying the object) removes the
// file; the system releases it, without removing the file, when the
// process ends in any way.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// A lock just taken, or why it could not be: the system's error number, and
// with EWOULDBLOCK what the holder wrote into the file.
struct Locked {
  std::unique_ptr<FileLock> lock;
  int error = 0;
  std::string holder;
};

// Everything the engine asks of the operating system. Engine code holds a
// Platform& and never calls POSIX, <filesystem> or the clock itself. Paths
// cross this boundary as the engine's text with "/" separators: Windows-1252
// bytes, converted from and to the file system's UTF-8 names, or, in a UTF-8
// project, the names as the file system gives them (see SetTextEncoding).
// The empty path is the file system's root. Failures are the system's error
// numbers (errno values); the engine turns them into the user's text. The
// rules of the program (line ends, how a page is replaced, what is kept in
// memory) live above this interface, so every implementation shares them.
class Platform {
 public:
  virtual ~Platform() = default;

  // The encoding of the engine's text from now on, which names and date
  // texts take when they cross this boundary; Windows-1252 until set. A
  // platform that wraps another one tells it too.
  virtual void SetTextEncoding(TextEncoding encoding) { text_encoding_ = encoding; }
  TextEncoding text_encoding() const { return text_encoding_; }

  // Makes a project path typed by the user (in the terminal's or window's
  // UTF-8) absolute against the current directory, normalises it lexically
  // and converts it to the engine's text. Throws RunError when the path has
  // no Windows-1252 form (in Windows-1252), IoError when the current
  // directory is unknown.
  virtual std::string ProjectFilePath(const std::string& typed) = 0;

  // Entries of `dir` sorted in walking order (see WalkOrder) of the names
  // in the engine's text, without "." and "..". A link counts as what it
  // points to, a broken link as a file. A directory that cannot be listed
  // gives none. In Windows-1252, throws RunError for a name that has no
  // Windows-1252 form, unless it is a hidden directory's, which is left out;
  // in UTF-8 every name comes as it is, valid UTF-8 or not.
  virtual std::vector<DirEntry> List(const std::string& dir) = 0;
  // The status of `path`, links followed, or nullopt when it cannot be read.
  virtual std::optional<FileStatus> Status(const std::string& path) = 0;
  // Keeps the directory `dir` open until ReleaseTree(), and looks up the
  // paths below it (Status, OpenInput) from there: a run holds its
  // source tree, whose files it looks at several times each, so that the
  // kernel does not walk the whole path every time. What a path finds is the
  // same but while the tree is moved or replaced meanwhile. A platform may
  // do nothing; holding another tree releases the first.
  virtual void HoldTree(const std::string& dir) { (void)dir; }
  virtual void ReleaseTree() {}
  // Creates every missing directory of `path`, the outermost first. Silent on
  // failure.
  virtual void MakeDirs(const std::string& path) = 0;
  // The path that `path` leads to, with every symbolic link on the way
  // followed, no "." or "..", and "" for the root; nullopt when it leads to
  // nothing (a missing file, a broken link). A real path without a
  // Windows-1252 form comes in PrintableCp1252's form.
  virtual std::optional<std::string> RealPath(const std::string& path) = 0;
  // Opens the directory `path`, links followed, to reach what lies below it
  // without following any (see Directory).
  virtual Opened<Directory> OpenDirectory(const std::string& path) = 0;

  // Opens a regular file for reading, never waiting: a directory fails with
  // EISDIR, a FIFO, a device or a socket with EACCES.
  virtual Opened<InputFile> OpenInput(const std::string& path) = 0;
  virtual Opened<OutputFile> OpenOutput(const std::string& path, OpenMode mode) = 0;
  // Gives the file `from` the name `to`, replacing a file of that name.
  // Returns 0 or the system's error number.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Removes the file `path`. Silent on failure.
  virtual void Remove(const std::string& path) = 0;
  // Removes the directory `dir` when it is empty (a link to a directory is
  // not removed). Silent on failure.
  virtual void RemoveDirectory(const std::string& dir) = 0;
  // 0 when files can be created in the directory `dir`, else the system's
  // error number.
  virtual int CheckWritableDirectory(const std::string& dir) = 0;

  // Takes the lock of the file `path`, made when missing (never through a
  // symbolic link: ELOOP), without waiting, and writes `owner` into it as
  // one line. Fails with EWOULDBLOCK, and the holder's line in `holder`,
  // while another lock holds it: one of another process, or another one of
  // this process.
  virtual Locked LockFile(const std::string& path, const std::string& owner) = 0;

  // Copies the regular file `file` to `target`, keeping its data,
  // modification time and permission bits: the copy is made in the new file
  // `temporary` (EEXIST when that name is taken), which then replaces
  // `target`, so the old target stays whole when the copy fails and nobody
  // sees half a file. Nothing is left at `temporary`.
  virtual CopyResult CopyInto(const std::string& file, const std::string& target,
                              const std::string& temporary) = 0;

  // The clock: the time since the epoch, to the nanosecond.
  virtual FileTime Clock() = 0;
  // The value of the environment variable `name`, or nullopt when unset.
  virtual std::optional<std::string> Environment(const std::string& name) = 0;
  // The date (and, with `with_time`, the time) of `when` in the user's
  // LC_TIME formats and TZ, in the engine's text. The time is left out at
  // exactly midnight. Throws ConversionError when `when` has no date.
  virtual std::string DateText(std::int64_t when, bool with_time) = 0;

  // Shorthands over Status().
  // True when `path` exists and is not a directory.
  bool IsFile(const std::string& path);
  // True when `path` exists and is a directory.
  bool IsDirectory(const std::string& path);
  // Identity of the directory `dir`, or nullopt when it is none.
  std::optional<FileId> DirectoryId(const std::string& dir);
  // Modification time, or nullopt when it cannot be read.
  std::optional<FileTime> ModTime(const std::string& path);

 private:
  TextEncoding text_encoding_ = TextEncoding::kWindows1252;
};

// Holds the tree `dir` of a platform for as long as it lives (see
// Platform::HoldTree).
class HeldTree {
 public:
  HeldTree(Platform& platform, const std::string& dir) : platform_(platform) {
    platform_.HoldTree(dir);
  }
  ~HeldTree() { platform_.ReleaseTree(); }
  HeldTree(const HeldTree&) = delete;
  HeldTree& operator=(const HeldTree&) = delete;

 private:
  Platform& platform_;
};

// A directory that could not be opened, standing for it: every call on it
// fails with `error`, and so does every directory below it.
std::unique_ptr<Directory> UnreachableDirectory(const std::string& path, int error);

// Walking order: names compared with a-z taken as A-Z; names equal that way
// by their own bytes.
bool WalkOrder(const DirEntry& a, const DirEntry& b);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_PLATFORM_H_
