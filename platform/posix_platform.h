#ifndef MORVANE_PLATFORM_POSIX_PLATFORM_H_
#define MORVANE_PLATFORM_POSIX_PLATFORM_H_

#include "platform/platform.h"

namespace morvane {

// The Platform on a POSIX system: names are UTF-8 on disk and Windows-1252
// in the engine, or in a UTF-8 project the same bytes in both; reads and
// writes go on after interruptions and short transfers, and copies go
// through the kernel when it can.
class PosixPlatform : public Platform {
 public:
  PosixPlatform() = default;
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  void HoldTree(const std::string& dir) override;
  void ReleaseTree() override;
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
  Locked LockFile(const std::string& path, const std::string& owner) override;
  CopyResult CopyInto(const std::string& file, const std::string& target,
                      const std::string& temporary) override;
  FileTime Clock() override;
  std::optional<std::string> Environment(const std::string& name) override;
  std::string DateText(std::int64_t when, bool with_time) override;

 private:
  // The file system's path of the engine's `path`, in the run's encoding.
  // It hides the free NativePath inside the class, so that every call of
  // the class follows the encoding.
  std::string NativePath(const std::string& path) const;
  // The directory that the lookup of `native` starts from, with the rest of
  // the path in `rest` (a pointer into `native`): the held tree for a path
  // at or below it, else the current directory and the whole path.
  int LookupStart(const std::string& native, const char*& rest) const;

  // The held tree: its path on disk and its descriptor, or -1.
  std::string held_native_;
  int held_fd_ = -1;
};

// The engine's path (Windows-1252, "/" separators, "" for the root) as a
// path of the file system (UTF-8).
std::string NativePath(const std::string& engine_path);
// The engine's path in `encoding` as a path of the file system: converted
// from Windows-1252, or in UTF-8 as it is.
std::string NativePath(const std::string& engine_path, TextEncoding encoding);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_POSIX_PLATFORM_H_
