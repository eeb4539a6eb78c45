#ifndef MORVANE_BASE_PATH_SET_H_
#define MORVANE_BASE_PATH_SET_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_set>

namespace morvane {

// A set of paths that keeps 16 bytes a path, whatever its length: each path
// by two unrelated 64-bit hashes of its bytes (FNV-1a and the standard
// library's). Two paths count as one only when both hashes agree, which no
// tree of files comes near (about 2^-128 a pair).
class PathSet {
 public:
  bool contains(std::string_view path) const { return keys_.contains(KeyOf(path)); }
  // True when `path` was not in the set.
  bool insert(std::string_view path) { return keys_.insert(KeyOf(path)).second; }
  void clear() { keys_ = {}; }
  std::size_t size() const { return keys_.size(); }

 private:
  struct Key {
    std::uint64_t fnv;
    std::uint64_t other;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept { return key.fnv; }
  };
  static Key KeyOf(std::string_view path);

  std::unordered_set<Key, KeyHash> keys_;
};

}  // namespace morvane

#endif  // MORVANE_BASE_PATH_SET_H_
