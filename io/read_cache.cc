#include "io/read_cache.h"

#include <algorithm>
#include <cstdint>

namespace morvane {

ReadCache::Entry& ReadCache::Touch(const std::string& path, bool& seen) {
  auto found = std::find_if(entries_.begin(), entries_.end(),
                            [&](const Entry& entry) { return entry.path == path; });
  seen = found != entries_.end();
  if (!seen) {
    if (entries_.size() < kEntries) entries_.emplace_back();
    found = entries_.end() - 1;
    *found = Entry{path, std::nullopt, nullptr};
  }
  std::rotate(entries_.begin(), found, found + 1);
  return entries_.front();
}

void ReadCache::Forget(const std::string& path) {
  for (Entry& entry : entries_) {
    if (entry.path == path) entry.text.reset();
  }
}

namespace {

std::int64_t Nanoseconds(const FileTime& time) {
  return time.seconds * 1000000000 + time.nanoseconds;
}

// The coarsest grid of file times that `time` lies on, in nanoseconds: a
// time in whole even seconds may come from a file system that keeps two
// seconds (FAT), in whole seconds from one that keeps seconds, and a time
// with a fraction from one at least as fine as that fraction's last digit.
// A file system's times always lie on its own grid, so its grid is no
// coarser than this.
std::int64_t Grain(const FileTime& time) {
  if (time.nanoseconds == 0) return time.seconds % 2 == 0 ? 2000000000 : 1000000000;
  std::int64_t grain = 1;
  while (time.nanoseconds % (grain * 10) == 0) grain *= 10;
  return grain;
}

// True when a change made after `now` cannot carry the time `time`: `now`
// lies in a later step of the file system's grid. The clock and the file
// times may also disagree by a little, hence a margin of 0.1 s at least.
bool Past(const FileTime& time, const FileTime& now) {
  constexpr std::int64_t kMargin = 100 * 1000000;  // 0.1 s
  return Nanoseconds(time) + std::max(Grain(time), kMargin) < Nanoseconds(now);
}

}  // namespace

bool ReadCache::Settled(const FileStatus& status, const FileTime& now) {
  return Past(status.changed, now) && Past(status.modified, now);
}

}  // namespace morvane
