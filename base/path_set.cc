/*
 * Stores each path as a pair of hashes in an open-addressing table, probed linearly from the low
 * bits of the FNV hash. Insert doubles the table and rehashes every key before the next key would
 * make it more than three quarters full.
 */
#include "base/path_set.h"

#include <functional>
#include <utility>

#include "base/text.h"

namespace morvane {
namespace {

// A power of two, so that `& mask` in SlotOf wraps around like a modulo.
constexpr std::size_t kFirstSlots = 64;  // a power of two

}  // namespace

PathSet::Key PathSet::KeyOf(std::string_view path) {
  return {Fnv1a(path), std::hash<std::string_view>{}(path)};
}

std::size_t PathSet::SlotOf(const Key& key) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = static_cast<std::size_t>(key.fnv) & mask;
  while (!slots_[slot].empty() && !(slots_[slot] == key)) slot = (slot + 1) & mask;
  return slot;
}

bool PathSet::contains(std::string_view path) const {
  const Key key = KeyOf(path);
  if (key.empty()) return has_empty_key_;
  return !slots_.empty() && !slots_[SlotOf(key)].empty();
}

bool PathSet::insert(std::string_view path) {
  const Key key = KeyOf(path);
  if (key.empty()) return !std::exchange(has_empty_key_, true);
  if (slots_.empty()) slots_.resize(kFirstSlots);
  std::size_t slot = SlotOf(key);
  if (!slots_[slot].empty()) return false;
  // With 64 slots the 48th key still fits (48*4 = 192, not above 192), and the 49th grows the
  // table to 128 first.
  if ((count_ + 1) * 4 > slots_.size() * 3) {
    Grow();
    slot = SlotOf(key);
  }
  slots_[slot] = key;
  ++count_;
  return true;
}

void PathSet::Grow() {
  std::vector<Key> old(slots_.size() * 2);
  old.swap(slots_);
  for (const Key& key : old) {
    if (!key.empty()) slots_[SlotOf(key)] = key;
  }
}

void PathSet::clear() {
  std::vector<Key>().swap(slots_);
  count_ = 0;
  has_empty_key_ = false;
}

}  // namespace morvane
