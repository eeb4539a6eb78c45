#ifndef MORVANE_PREVIEW_RUN_OBSERVER_H_
#define MORVANE_PREVIEW_RUN_OBSERVER_H_

#include <map>
#include <string>
#include <vector>

#include "io/file_events.h"
#include "platform/platform.h"

namespace morvane {

// What a run wrote, as the summary after a run tells it.
struct RunCounts {
  int pages_written = 0;    // pages created or replaced with new bytes
  int pages_unchanged = 0;  // pages whose new bytes were the old ones
  int files_copied = 0;     // copies made
};

// Follows the runs of a watch through the engine's text files: counts the
// pages and copies, and remembers which files a run read and what they were
// when it first read them.
class RunObserver : public FileEvents {
 public:
  // `platform` is the engine's, which tells what the files read are now.
  explicit RunObserver(Platform& platform) : platform_(platform) {}

  // Forgets what the run before did.
  void StartRun();
  const RunCounts& counts() const { return counts_; }
  // Which of `paths` (file-system paths in lexical form, as a watch set
  // holds them) the run read and that are no longer what the run first read
  // (saved since, or gone).
  std::vector<std::string> ChangedSinceRead(const std::vector<std::string>& paths) const;

  void FileRead(const std::string& path, const FileStatus& status) override;
  void PageClosed(const std::string& path, bool replaced) override;
  void FileCopied(const std::string& file, const std::string& dir) override;

 private:
  struct Read {
    std::string engine_path;  // the path as the run named it
    FileStatus status;        // the file when the run first read it
  };

  Platform& platform_;
  RunCounts counts_;
  // Each file read, by its file-system path.
  std::map<std::string, Read> read_;
};

}  // namespace morvane

#endif  // MORVANE_PREVIEW_RUN_OBSERVER_H_
