#include "template/page_name.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(PageName, DropsThreeCharactersBeforeTheExtension) {
  struct Case {
    const char* file;
    const char* suffix;
    const char* page;
  };
  const Case cases[] = {
      {"news123.htm", "_fr", "news_fr.htm"}, {"index", "_fr", "in_fr"},
      {"ab.htm", "-en", "-en.htm"},          {"abc.htm", "_fr", "_fr.htm"},
      {"a.b.c.htm", "_x", "a._x.htm"},       {".htaccess", "_fr", "_fr.htaccess"},
      {"page000.html", "", "page.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(PageName(c.file, c.suffix), c.page);
  }
}

}  // namespace
}  // namespace morvane
