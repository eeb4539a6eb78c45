#ifndef MORVANE_BASE_PATH_SET_H_
#define MORVANE_BASE_PATH_SET_H_

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace morvane {

// A set of paths that keeps 16 bytes a path, whatever its length: each path
// by two unrelated 64-bit hashes of its bytes (FNV-1a and the standard
// library's). Two paths count as one only when both hashes agree, which no
// tree of files comes near (about 2^-128 a pair).
class PathSet {
 public:
  bool contains(std::string_view path) const { return Contains(KeyOf(path)); }
  // True when `path` was not in the set.
  bool insert(std::string_view path);
  void clear();
  std::size_t size() const { return sorted_.size() + recent_.size(); }

 private:
  struct Key {
    std::uint64_t fnv;
    std::uint64_t other;
    auto operator<=>(const Key&) const = default;
  };
  static Key KeyOf(std::string_view path);
  bool Contains(const Key& key) const;

  // The keys sorted, and the last ones added, up to 64, that wait to be
  // merged in.
  std::vector<Key> sorted_;
  std::vector<Key> recent_;
};

}  // namespace morvane

#endif  // MORVANE_BASE_PATH_SET_H_
