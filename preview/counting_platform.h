#ifndef MORVANE_PREVIEW_COUNTING_PLATFORM_H_
#define MORVANE_PREVIEW_COUNTING_PLATFORM_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace morvane {

// What a run wrote, as the summary after a run tells it.
struct RunCounts {
  int pages_written = 0;    // pages created or replaced with new bytes
  int pages_unchanged = 0;  // pages whose new bytes were the old ones
  int files_copied = 0;     // copies made
};

// A Platform that hands every call to another one and counts the pages and
// copies of a run. A page counts as written unless the file found under its
// name after closing it is the very file found before opening it, since a
// page is replaced only when its bytes change. Paths are those of the POSIX
// platform.
class CountingPlatform : public Platform {
 public:
  explicit CountingPlatform(Platform& inner) : inner_(inner) {}

  const RunCounts& counts() const { return counts_; }
  void ResetCounts() { counts_ = RunCounts(); }

  std::string ProjectFilePath(const std::string& typed) override {
    return inner_.ProjectFilePath(typed);
  }
  std::vector<DirEntry> List(const std::string& dir) override { return inner_.List(dir); }
  std::optional<FileId> DirectoryId(const std::string& dir) override {
    return inner_.DirectoryId(dir);
  }
  bool IsFile(const std::string& path) override { return inner_.IsFile(path); }
  bool IsDirectory(const std::string& path) override { return inner_.IsDirectory(path); }
  std::optional<FileTime> ModTime(const std::string& path) override {
    return inner_.ModTime(path);
  }
  void MakeDirs(const std::string& path) override { inner_.MakeDirs(path); }
  std::unique_ptr<LineReader> OpenRead(const std::string& path) override {
    return inner_.OpenRead(path);
  }
  std::unique_ptr<LineWriter> OpenWrite(const std::string& path, WriteMode mode) override;
  CopyResult CopyInto(const std::string& file, const std::string& dir) override;
  std::int64_t Now() override { return inner_.Now(); }
  std::string DateText(std::int64_t when, bool with_time) override {
    return inner_.DateText(when, with_time);
  }

 private:
  Platform& inner_;
  RunCounts counts_;
};

}  // namespace morvane

#endif  // MORVANE_PREVIEW_COUNTING_PLATFORM_H_
