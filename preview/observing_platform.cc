/*
 * Wraps another Platform and passes every call through to it, while noting what a run does.
 * OpenRead records each file's identity at its first opening, keyed by the WatchPath form of its
 * path, and ChangedSinceRead compares those records with the disk. OpenWrite wraps each page
 * writer in a CountingPageWriter that compares the file found before opening with the file found
 * after closing, and CopyInto counts successful copies. StartRun clears both the counts and the
 * records, so it is called before each run.
 */
#include "preview/observing_platform.h"

#include <sys/stat.h>

#include <utility>

#include "platform/posix_platform.h"
#include "preview/watch_set.h"

namespace morvane {
namespace {

// A missing file gives nullopt. Device and inode tell apart a file renamed over the old one even
// with the same size and time; the time is in nanoseconds, so 2 s and 5 ns give 2000000005.
std::optional<FileIdentity> IdentityOf(const std::string& native_path) {
  struct stat info;
  if (::stat(native_path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{
      info.st_dev, info.st_ino,
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
      info.st_size};
}

// A page writer that, once its page is closed, counts it written or
// unchanged.
class CountingPageWriter : public LineWriter {
 public:
  CountingPageWriter(std::unique_ptr<LineWriter> inner, std::string native_path,
                     std::optional<FileIdentity> before, RunCounts& counts)
      : inner_(std::move(inner)),
        native_path_(std::move(native_path)),
        before_(before),
        counts_(counts) {}

  void WriteLine(std::string_view line) override { inner_->WriteLine(line); }

  void Close() override {
    inner_->Close();
    // A page that did not exist before always counts as written; a writer that is never closed
    // counts nothing.
    if (before_ && IdentityOf(native_path_) == before_) {
      ++counts_.pages_unchanged;
    } else {
      ++counts_.pages_written;
    }
  }

 private:
  std::unique_ptr<LineWriter> inner_;
  std::string native_path_;
  std::optional<FileIdentity> before_;
  RunCounts& counts_;
};

}  // namespace

void ObservingPlatform::StartRun() {
  counts_ = RunCounts();
  read_.clear();
}

std::vector<std::string> ObservingPlatform::ChangedSinceRead(
    const std::vector<std::string>& paths) const {
  std::vector<std::string> changed;
  for (const std::string& path : paths) {
    const auto read = read_.find(path);
    // Paths the run never read are skipped; a file that was read and is now gone gives nullopt,
    // which differs from its record.
    if (read != read_.end() && IdentityOf(path) != read->second) changed.push_back(path);
  }
  return changed;
}

std::unique_ptr<LineReader> ObservingPlatform::OpenRead(const std::string& path) {
  // Looked at before the opening: a file saved in between is then taken for
  // changed, never the other way round.
  const std::string native = WatchPath(path);
  // Only the first opening is recorded; later openings of the same file keep that record.
  if (!read_.count(native)) read_.emplace(native, IdentityOf(native));
  return inner_.OpenRead(path);
}

std::unique_ptr<LineWriter> ObservingPlatform::OpenWrite(const std::string& path, WriteMode mode) {
  if (mode != WriteMode::kPage) return inner_.OpenWrite(path, mode);
  const std::string native = NativePath(path);
  const std::optional<FileIdentity> before = IdentityOf(native);
  return std::make_unique<CountingPageWriter>(inner_.OpenWrite(path, mode), native, before,
                                              counts_);
}

CopyResult ObservingPlatform::CopyInto(const std::string& file, const std::string& dir) {
  CopyResult result = inner_.CopyInto(file, dir);
  if (result.ok) ++counts_.files_copied;
  return result;
}

}  // namespace morvane
