/*
 * Checks PageName on byte names and on UTF-8 names, among them names with fewer than three
 * characters before the extension, several dots, a leading dot and an empty suffix.
 */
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
  // "ab.htm" loses both of its characters, because the loop stops as soon as the base is empty.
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

TEST(PageName, InUtf8TheThreeCharactersAreWholeCharacters) {
  struct Case {
    const char* file;
    const char* page;
  };
  // One name ends in a three-byte character, a four-byte character and then one byte; dropping
  // those three characters leaves "ab".
  const Case cases[] = {
      {"news123.htm", "news_fr.htm"},
      {"caf\xC3\xA9\xC3\xA9\xC3\xA9.htm", "caf_fr.htm"},
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA"
       "000.htm",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA_fr.htm"},
      {"ab\xE6\x97\xA5\xF0\x9F\x98\x80x.htm", "ab_fr.htm"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.htm", "_fr.htm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(PageName(c.file, "_fr", TextEncoding::kUtf8), c.page);
  }
  // In Windows-1252 they are bytes.
  EXPECT_EQ(PageName("caf\xC3\xA9\xC3\xA9\xC3\xA9.htm", "_fr"), "caf\xC3\xA9\xC3_fr.htm");
}

}  // namespace
}  // namespace morvane
