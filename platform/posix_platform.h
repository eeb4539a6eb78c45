#ifndef MORVANE_PLATFORM_POSIX_PLATFORM_H_
#define MORVANE_PLATFORM_POSIX_PLATFORM_H_

#include <memory>

#include "platform/platform.h"

namespace morvane {

// The Platform on a POSIX system: names are UTF-8 on disk and Windows-1252
// in the engine; listings are sorted; text files end lines with CR LF; copies
// and pages go through a temporary file in the target directory.
class PosixPlatform : public Platform {
 public:
  PosixPlatform();
  ~PosixPlatform() override;

  std::string ProjectFilePath(const std::string& typed) override;
  std::vector<DirEntry> List(const std::string& dir) override;
  std::optional<FileId> DirectoryId(const std::string& dir) override;
  bool IsFile(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  std::optional<FileTime> ModTime(const std::string& path) override;
  void MakeDirs(const std::string& path) override;
  std::unique_ptr<LineReader> OpenRead(const std::string& path) override;
  std::unique_ptr<LineWriter> OpenWrite(const std::string& path, WriteMode mode) override;
  CopyResult CopyInto(const std::string& file, const std::string& dir) override;
  std::int64_t Now() override;
  std::string DateText(std::int64_t when, bool with_time) override;

 private:
  // The small files read again and again in a run, kept while unchanged.
  std::unique_ptr<class ReadCache> read_cache_;
};

// The engine's path (Windows-1252, "/" separators, "" for the root) as a
// path of the file system (UTF-8).
std::string NativePath(const std::string& engine_path);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_POSIX_PLATFORM_H_
