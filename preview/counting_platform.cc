#include "preview/counting_platform.h"

#include <sys/stat.h>

#include <optional>
#include <utility>

#include "platform/posix_platform.h"

namespace morvane {
namespace {

// What tells a page replaced from a page kept: a replaced page is a new file
// renamed over the old one, so its inode differs even when the clock has not
// moved on since the old one was written.
struct PageIdentity {
  dev_t device;
  ino_t inode;
  std::int64_t mtime_ns;
  bool operator==(const PageIdentity&) const = default;
};

std::optional<PageIdentity> IdentityOf(const std::string& engine_path) {
  struct stat info;
  if (::stat(NativePath(engine_path).c_str(), &info) != 0) return std::nullopt;
  return PageIdentity{info.st_dev, info.st_ino,
                      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                          info.st_mtim.tv_nsec};
}

// A page writer that, once its page is closed, counts it written or
// unchanged.
class CountingPageWriter : public LineWriter {
 public:
  CountingPageWriter(std::unique_ptr<LineWriter> inner, std::string path,
                     std::optional<PageIdentity> before, RunCounts& counts)
      : inner_(std::move(inner)),
        path_(std::move(path)),
        before_(before),
        counts_(counts) {}

  void WriteLine(std::string_view line) override { inner_->WriteLine(line); }

  void Close() override {
    inner_->Close();
    if (before_ && IdentityOf(path_) == before_) {
      ++counts_.pages_unchanged;
    } else {
      ++counts_.pages_written;
    }
  }

 private:
  std::unique_ptr<LineWriter> inner_;
  std::string path_;
  std::optional<PageIdentity> before_;
  RunCounts& counts_;
};

}  // namespace

std::unique_ptr<LineWriter> CountingPlatform::OpenWrite(const std::string& path,
                                                        WriteMode mode) {
  if (mode != WriteMode::kPage) return inner_.OpenWrite(path, mode);
  const std::optional<PageIdentity> before = IdentityOf(path);
  return std::make_unique<CountingPageWriter>(inner_.OpenWrite(path, mode), path, before,
                                              counts_);
}

CopyResult CountingPlatform::CopyInto(const std::string& file, const std::string& dir) {
  CopyResult result = inner_.CopyInto(file, dir);
  if (result.ok) ++counts_.files_copied;
  return result;
}

}  // namespace morvane
