#include "base/path_set.h"

#include <functional>

#include "base/text.h"

namespace morvane {

PathSet::Key PathSet::KeyOf(std::string_view path) {
  return {Fnv1a(path), std::hash<std::string_view>{}(path)};
}

}  // namespace morvane
