#ifndef MORVANE_PLATFORM_MEMORY_PLATFORM_H_
#define MORVANE_PLATFORM_MEMORY_PLATFORM_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace morvane {

// A Platform whose files live in memory: files, directories and symbolic
// links with their modification and change times and permission bits, a
// clock that moves only when told, an environment and a current directory
// of its own. Paths are the engine's, in either encoding: names are kept as
// the engine gives them; "" is the root, which always exists.
// It keeps every promise of Platform that platform_contract_test.cc checks
// against the POSIX platform, so an engine test on it sees what it would
// see on disk, without a disk.
class MemoryPlatform : public Platform {
 public:
  MemoryPlatform();
  ~MemoryPlatform() override;

  // Writes the file `path` with `bytes`, making its missing directories; its
  // times are the clock's. Replaces a file already there.
  void AddFile(const std::string& path, const std::string& bytes);
  // Makes the directory `path` and its missing parents.
  void AddDirectory(const std::string& path);
  // Makes `path` a symbolic link to `target` (absolute, or relative to the
  // link's directory), making its missing directories.
  void AddLink(const std::string& path, const std::string& target);
  // Removes `path` and, for a directory, everything below it; a link is
  // removed, not what it points to.
  void RemoveAll(const std::string& path);
  void SetModTime(const std::string& path, FileTime time);
  void SetPermissions(const std::string& path, std::uint32_t permissions);

  // The bytes of the file `path` (links followed), or nullopt when it is no
  // file.
  std::optional<std::string> ReadFile(const std::string& path) const;
  // Every entry below `dir` by its path relative to `dir`: a file's bytes,
  // "<dir>" for a directory, "-> target" for a link, which is not followed.
  std::map<std::string, std::string> Tree(const std::string& dir) const;

  void SetClock(FileTime now) { clock_ = now; }
  // File times are the clock's time rounded down to a multiple of
  // `nanoseconds`, as on a file system whose times are that coarse (one or
  // two seconds on some). 1 by default.
  void SetTimeResolution(std::int64_t nanoseconds) { resolution_ = nanoseconds; }
  // Moves the clock on by `nanoseconds`.
  void AdvanceClock(std::int64_t nanoseconds);
  void SetEnvironment(const std::string& name, std::optional<std::string> value);
  void SetCurrentDirectory(const std::string& dir) { current_directory_ = dir; }
  // How many times a file was opened for reading.
  int input_opens() const { return input_opens_; }
  // The time that a file changed now gets.
  FileTime FileTimeNow() const;

  std::string ProjectFilePath(const std::string& typed) override;
  std::vector<DirEntry> List(const std::string& dir) override;
  std::optional<FileStatus> Status(const std::string& path) override;
  void MakeDirs(const std::string& path) override;
  std::optional<std::string> RealPath(const std::string& path) override;
  Opened<Directory> OpenDirectory(const std::string& path) override;
  Opened<InputFile> OpenInput(const std::string& path) override;
  Opened<OutputFile> OpenOutput(const std::string& path, OpenMode mode) override;
  int Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;
  void RemoveDirectory(const std::string& dir) override;
  int CheckWritableDirectory(const std::string& dir) override;
  // A lock stands for one process: a second one on the same file, from this
  // platform, finds it taken.
  Locked LockFile(const std::string& path, const std::string& owner) override;
  CopyResult CopyInto(const std::string& file, const std::string& target,
                      const std::string& temporary) override;
  FileTime Clock() override { return clock_; }
  std::optional<std::string> Environment(const std::string& name) override;
  // In the C locale's formats, in UTC.
  std::string DateText(std::int64_t when, bool with_time) override;

  struct Node;

 private:
  class HeldDirectory;
  class HeldLock;

  // Where a path leads, links followed (the last one only with
  // `follow_last`): the node and its path without links, or, when only its
  // last name is missing, no node and the path it would have; `error` is
  // the system's error when the path cannot be followed that far.
  struct Resolved {
    std::string path;
    std::shared_ptr<Node> node;
    int error = 0;
  };
  Resolved Resolve(const std::string& path, bool follow_last = true) const;
  // Makes a node of `kind` at the resolved place `where`, whose directory
  // must exist. Returns 0 or the system's error.
  int Create(const Resolved& where, std::shared_ptr<Node> node);
  std::shared_ptr<Node> NewNode(int kind);

  std::map<std::string, std::shared_ptr<Node>> nodes_;  // by path without links
  std::map<std::string, std::string> environment_;
  std::string current_directory_ = "";
  FileTime clock_{1700000000, 0};
  std::uint64_t next_inode_ = 1;
  std::int64_t resolution_ = 1;
  int input_opens_ = 0;
  std::vector<std::uint64_t> locked_;  // inodes of the files locked
};

}  // namespace morvane

#endif  // MORVANE_PLATFORM_MEMORY_PLATFORM_H_
