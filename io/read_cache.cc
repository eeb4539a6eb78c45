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

bool ReadCache::Settled(const FileStatus& status, const FileTime& now) {
  const auto nanoseconds = [](const FileTime& time) {
    return time.seconds * 1000000000 + time.nanoseconds;
  };
  constexpr std::int64_t kSettled = 100 * 1000000;  // 0.1 s
  return nanoseconds(status.changed) + kSettled < nanoseconds(now) &&
         nanoseconds(status.modified) + kSettled < nanoseconds(now);
}

}  // namespace morvane
