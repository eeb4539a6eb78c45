#include "base/path_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

TEST(PathSet, KeepsEachPathOnceAndNeverTakesOneForAnother) {
  using namespace std::string_literals;
  PathSet set;
  // Paths as alike as a site's: long shared prefixes, names that differ in
  // one byte, in their order, or by a byte that ends a C string.
  std::vector<std::string> paths = {
      "", "a", "ab", "ba", "a/b", "a/c", "a\0b"s, "a\0c"s, "/site/actualit\xE9s/art0001_fr.htm"};
  for (int i = 0; i < 20000; ++i) {
    paths.push_back("/site/section" + std::to_string(i / 20) + "/page" + std::to_string(i) +
                    ".htm");
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(set.contains(path));
    EXPECT_TRUE(set.insert(path));
    EXPECT_TRUE(set.contains(path));
  }
  EXPECT_EQ(set.size(), paths.size());
  for (const std::string& path : paths) EXPECT_FALSE(set.insert(path)) << path;
  EXPECT_EQ(set.size(), paths.size());
  set.clear();
  EXPECT_FALSE(set.contains("a/b"));
  EXPECT_TRUE(set.insert("a/b"));
}

}  // namespace
}  // namespace morvane
