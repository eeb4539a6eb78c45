// Warnings about files written in another encoding than the project's, in
// whole runs on the in-memory platform: which files, which lines, once per
// file and run, and a run that is otherwise exactly what it would be.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/encoding.h"
#include "base/messages.h"
#include "tests/memory_engine_fixture.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::MemoryEngineTest;
using ::testing::Not;

const std::string kBom(kByteOrderMark);

class EncodingWarningsTest : public MemoryEngineTest {
 protected:
  void WriteProject(const std::vector<std::string>& lines, const std::string& start = "") {
    std::string text = start;
    for (const std::string& line : lines) text += line + "\r\n";
    ui_.project_path = Write("site/site.mvf", text);
    Write("www/.keep", "");
  }
  std::string Src(const std::string& name) { return At("site/" + name); }
  Warning LooksUtf8(const std::string& name, int line) { return {Src(name), line, kWarnLooksUtf8}; }
  Warning NotUtf8(const std::string& name, int line) {
    return {Src(name), line, Cp1252ToUtf8(kWarnNotUtf8)};
  }
};

TEST_F(EncodingWarningsTest, FilesThatLookUtf8InAWindows1252Project) {
  // The byte-order mark makes the first line a comment, as it always did.
  WriteProject({"Rem    le fichier projet", "CIB    ../www", "INF    journal.txt", "LAN    fr:_fr",
                "INC    MENU=menu.inc", "TRT    .htm"},
               kBom);
  Write("site/ascii000.htm", "<p>plain</p>\r\n$$INC:MENU$$\r\n");
  Write("site/bom000.htm", kBom + "<p>x</p>\r\n$$INC:MENU$$\r\n");
  Write("site/cp000.htm", "<p>caf\xE9</p>\r\n$$INC:MENU$$\r\n");
  Write("site/utf000.htm", "<p>a</p>\r\n<p>caf\xC3\xA9</p>\r\n<p>\xC5\x81</p>\r\n");
  Write("site/menu.inc", "<nav>\xE2\x86\x92</nav>\r\n");
  ASSERT_EQ(Run(), "");
  // The project file at its full read; then the templates in the map pass;
  // then the include, read in the build pass by three pages and named once.
  EXPECT_THAT(ui_.warnings, ElementsAre(LooksUtf8("site.mvf", 1), LooksUtf8("bom000.htm", 1),
                                        LooksUtf8("utf000.htm", 2), LooksUtf8("menu.inc", 1)));

  // Nothing else changes: the pages hold the templates' bytes, the
  // byte-order mark included, and neither the log nor the information file
  // says a word of the warnings.
  EXPECT_EQ(Read("www/site/bom_fr.htm"), kBom + "<p>x</p>\r\n<nav>\xE2\x86\x92</nav>\r\n\r\n");
  EXPECT_EQ(Read("www/site/utf_fr.htm"), "<p>a</p>\r\n<p>caf\xC3\xA9</p>\r\n<p>\xC5\x81</p>\r\n");
  EXPECT_EQ(Read("www/site/cp_fr.htm"), "<p>caf\xE9</p>\r\n<nav>\xE2\x86\x92</nav>\r\n\r\n");
  std::string journal =
      "Cr\xE9"
      "ation du fichier INF : 11/14/23 22:13:20\r\n";
  for (std::size_t i = 1; i < ui_.status_lines.size(); ++i) journal += ui_.status_lines[i] + "\r\n";
  EXPECT_EQ(Read("www/journal.txt"), journal);
  EXPECT_THAT(Read("www/journal.txt"), Not(HasSubstr("UTF-8")));
  EXPECT_THAT(ui_.messages, ::testing::IsEmpty());

  // Once per file and run: the next run warns again.
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(ui_.warnings.size(), 8u);
}

TEST_F(EncodingWarningsTest, BytesThatAreNotUtf8InAUtf8Project) {
  WriteProject({"ENC    utf-8", "CIB    ../www", "LAN    fr:_fr", "MAP    0",
                "INC    MENU=menu.inc", "VAR    $$X$$=caf\xE9", "TRT    .htm"});
  Write("site/bad000.htm", "<p>$$X$$</p>\r\n<p>\xC5\x81</p>\r\n<p>caf\xE9</p>\r\n<p>\xFF</p>\r\n");
  Write("site/good000.htm", kBom + "<p>\xC5\x81</p>\r\n$$INC:MENU$$\r\n$$INC:MENU$$\r\n");
  // Left out of the map at its first line: its map-pass reading says nothing,
  // its whole reading in the build pass does.
  Write("site/sub/late000.htm", "$\xC2\xA3\xC2\xA3M:1\r\nok\r\n\xE9t\xE9\r\n");
  Write("site/menu.inc", "<nav>\xA3</nav>\r\n");
  ASSERT_EQ(Run(), "");
  EXPECT_THAT(ui_.warnings, ElementsAre(NotUtf8("site.mvf", 6), NotUtf8("bad000.htm", 3),
                                        NotUtf8("menu.inc", 1), NotUtf8("sub/late000.htm", 3)));
  // A page holds its template's bytes, valid UTF-8 or not.
  EXPECT_EQ(Read("www/site/bad_fr.htm"),
            "<p>caf\xE9</p>\r\n<p>\xC5\x81</p>\r\n<p>caf\xE9</p>\r\n<p>\xFF</p>\r\n");
  EXPECT_EQ(Read("www/site/good_fr.htm"),
            "<p>\xC5\x81</p>\r\n<nav>\xA3</nav>\r\n\r\n<nav>\xA3</nav>\r\n\r\n");
  EXPECT_EQ(Read("www/site/sub/late_fr.htm"), "\r\nok\r\n\xE9t\xE9\r\n");
}

}  // namespace
}  // namespace morvane
