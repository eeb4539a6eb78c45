#ifndef MORVANE_PREVIEW_OBSERVING_PLATFORM_H_
#define MORVANE_PREVIEW_OBSERVING_PLATFORM_H_

#include <map>
#include <memory>
#include <optional>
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

// A file as found on disk: a file saved anew differs in one of these.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t size = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A Platform that hands every call to the POSIX one and observes a run: it
// counts the pages and copies, and remembers which files the run read and
// what they were when it first opened them.
//
// A page counts as written unless the file found under its name after
// closing it is the very file found before opening it, since a page is
// replaced (by a new file renamed over it) only when its bytes change.
class ObservingPlatform : public Platform {
 public:
  explicit ObservingPlatform(Platform& inner) : inner_(inner) {}

  // Forgets what the run before did.
  void StartRun();
  const RunCounts& counts() const { return counts_; }
  // Which of `paths` (file-system paths in lexical form) the run read and
  // that are no longer what the run first opened (saved since, or gone).
  std::vector<std::string> ChangedSinceRead(const std::vector<std::string>& paths) const;

  std::string ProjectFilePath(const std::string& typed) override {
    return inner_.ProjectFilePath(typed);
  }
  std::vector<DirEntry> List(const std::string& dir) override { return inner_.List(dir); }
  std::optional<FileId> DirectoryId(const std::string& dir) override {
    return inner_.DirectoryId(dir);
  }
  bool IsFile(const std::string& path) override { return inner_.IsFile(path); }
  bool IsDirectory(const std::string& path) override { return inner_.IsDirectory(path); }
  std::optional<FileTime> ModTime(const std::string& path) override { return inner_.ModTime(path); }
  void MakeDirs(const std::string& path) override { inner_.MakeDirs(path); }
  std::unique_ptr<LineReader> OpenRead(const std::string& path) override;
  std::unique_ptr<LineWriter> OpenWrite(const std::string& path, WriteMode mode) override;
  CopyResult CopyInto(const std::string& file, const std::string& dir) override;
  std::int64_t Now() override { return inner_.Now(); }
  std::string DateText(std::int64_t when, bool with_time) override {
    return inner_.DateText(when, with_time);
  }

 private:
  Platform& inner_;
  RunCounts counts_;
  // Each file read, by its file-system path, as the first opening found it.
  std::map<std::string, std::optional<FileIdentity>> read_;
};

}  // namespace morvane

#endif  // MORVANE_PREVIEW_OBSERVING_PLATFORM_H_
