#include "base/path_set.h"

#include <algorithm>
#include <functional>

#include "base/text.h"

namespace morvane {
namespace {

// Few enough to look through one by one, enough that merging them in now
// and then costs little.
constexpr std::size_t kRecent = 64;

}  // namespace

PathSet::Key PathSet::KeyOf(std::string_view path) {
  return {Fnv1a(path), std::hash<std::string_view>{}(path)};
}

bool PathSet::Contains(const Key& key) const {
  return std::binary_search(sorted_.begin(), sorted_.end(), key) ||
         std::find(recent_.begin(), recent_.end(), key) != recent_.end();
}

bool PathSet::insert(std::string_view path) {
  const Key key = KeyOf(path);
  if (Contains(key)) return false;
  recent_.push_back(key);
  if (recent_.size() == kRecent) {
    std::sort(recent_.begin(), recent_.end());
    const std::size_t middle = sorted_.size();
    sorted_.insert(sorted_.end(), recent_.begin(), recent_.end());
    std::inplace_merge(sorted_.begin(), sorted_.begin() + middle, sorted_.end());
    recent_.clear();
  }
  return true;
}

void PathSet::clear() {
  std::vector<Key>().swap(sorted_);
  recent_.clear();
}

}  // namespace morvane
