#ifndef MORVANE_PLATFORM_PLATFORM_H_
#define MORVANE_PLATFORM_PLATFORM_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Identity of a directory on disk, used to recognise a directory that is
// already on the walked path (a symbolic-link cycle).
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// One entry of a directory listing. `name` is the entry's name without its
// directory, in the engine's Windows-1252 bytes.
struct DirEntry {
  std::string name;
  bool is_directory = false;
  bool hidden = false;  // the name begins with "."
  FileId id;            // meaningful for directories only
};

// A file's modification time, to the nanosecond.
struct FileTime {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

// Reads a text file line by line. A line ends at CR LF, at CR or at a lone
// LF; a byte 0x1A ends the file. Lines are returned without their line end,
// never trimmed, of any length.
class LineReader {
 public:
  virtual ~LineReader() = default;
  // Reads the next line into `line`. Returns false at the end of the file.
  // Throws IoError when the file cannot be read.
  virtual bool ReadLine(std::string& line) = 0;
  // Number of the line last returned by ReadLine, counted from 1.
  virtual int line_number() const = 0;
  // The file's modification time when it was opened, when known.
  virtual std::optional<FileTime> modified() const { return std::nullopt; }
};

// Writes a text file; every line ends with CR LF. Destroying a writer that
// was not closed releases the file without reporting anything (a page's
// temporary file is removed then).
class LineWriter {
 public:
  virtual ~LineWriter() = default;
  // Throws IoError when the line cannot be written.
  virtual void WriteLine(std::string_view line) = 0;
  // Flushes and closes the file; for a page, replaces the page with the new
  // bytes only when they differ. Throws IoError on failure (a full disk is
  // reported here at the latest).
  virtual void Close() = 0;
};

enum class WriteMode {
  kCreate,  // created, or emptied if it exists
  kAppend,  // the file must exist already
  kPage,    // written to a temporary file that replaces the page on Close
};

struct CopyResult {
  bool ok = true;
  std::string error;  // the reason, in the engine's text, when !ok
};

// Everything the engine asks of the operating system. Engine code holds a
// Platform& and never calls POSIX, <filesystem> or the clock itself. Paths
// cross this boundary as the engine's Windows-1252 bytes with "/" separators;
// the empty path is the file system's root. The POSIX side converts them to
// and from UTF-8 in one place.
class Platform {
 public:
  virtual ~Platform() = default;

  // Makes a project path typed by the user (in the terminal's or window's
  // UTF-8) absolute against the current directory, normalises it lexically
  // and converts it to the engine's text. Throws RunError when the path has
  // no Windows-1252 form.
  virtual std::string ProjectFilePath(const std::string& typed) = 0;

  // Entries of `dir` sorted in walking order, without "." and "..". A
  // directory that cannot be listed gives none. Throws RunError for a name
  // that has no Windows-1252 form.
  virtual std::vector<DirEntry> List(const std::string& dir) = 0;
  // Identity of the directory `dir`, or nullopt when it cannot be read.
  virtual std::optional<FileId> DirectoryId(const std::string& dir) = 0;
  // True when `path` exists and is not a directory.
  virtual bool IsFile(const std::string& path) = 0;
  // True when `path` exists and is a directory.
  virtual bool IsDirectory(const std::string& path) = 0;
  // Modification time, or nullopt when it cannot be read.
  virtual std::optional<FileTime> ModTime(const std::string& path) = 0;
  // Creates every missing directory of `path`, the outermost first. Silent on
  // failure.
  virtual void MakeDirs(const std::string& path) = 0;

  // Throws IoError, carrying the text the user sees, when the file cannot be
  // opened.
  virtual std::unique_ptr<LineReader> OpenRead(const std::string& path) = 0;
  virtual std::unique_ptr<LineWriter> OpenWrite(const std::string& path, WriteMode mode) = 0;

  // Copies `file` into the directory `dir` under its own name, keeping its
  // data, modification time and permission bits. The old target stays whole
  // when the copy fails.
  virtual CopyResult CopyInto(const std::string& file, const std::string& dir) = 0;

  // The current time in seconds since the epoch (SOURCE_DATE_EPOCH when set).
  // Throws RunError when SOURCE_DATE_EPOCH is set but not a whole number.
  virtual std::int64_t Now() = 0;
  // The date (and, with `with_time`, the time) of `when` in the user's
  // LC_TIME formats and TZ. The time is left out at exactly midnight.
  virtual std::string DateText(std::int64_t when, bool with_time) = 0;
};

}  // namespace morvane

#endif  // MORVANE_PLATFORM_PLATFORM_H_
