// Bad input of every kind, on real files: each run ends with a clear error or
// a correct result, never with a crash, a hang or a wrong file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/generation_run.h"
#include "run/messages.h"
#include "template/site_map.h"
#include "tests/engine_fixture.h"
#include "tests/site_checks.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using testing::EngineTest;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::TemporaryFiles;
using testing::TreeSnapshot;
namespace fs = std::filesystem;

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

class BadInputTest : public EngineTest {
 protected:
  // The project: target www beside the source, the languages fr and en,
  // templates ending in .htm, then `extra`.
  void Project(const std::vector<std::string>& extra = {}) {
    std::string text = "CIB    ../www\r\nLAN    fr:_fr\r\nLAN    en:_en\r\nTRT    .htm\r\n";
    for (const std::string& line : extra) text += line + "\r\n";
    ui_.project_path = tmp_.Write("site/site.mvf", text);
  }
  std::string Src(const std::string& name) { return tmp_.path() + "/site/" + name; }
  std::string Page(const std::string& name) { return tmp_.Read("www/site/" + name); }
};

TEST_F(BadInputTest, SourceParentReachedThroughALinkIsRefused) {
  fs::create_directory_symlink(tmp_.path(), tmp_ / "parent");
  Project({"CIB    " + tmp_.path() + "/parent"});
  tmp_.Write("site/page123.htm", "new\r\n");
  // A source file named like the page that a template would write.
  tmp_.Write("site/page_fr.htm", "mine\r\n");
  const auto before = TreeSnapshot(tmp_ / "site");
  // The mirror of the source root would be the source root itself.
  EXPECT_EQ(Run(), kErrTargetHoldsSourceA + tmp_.path() + "/parent/site" + kErrTargetHoldsSourceB +
                       tmp_.path() + "/site" + kErrTargetHoldsSourceC);
  EXPECT_EQ(TreeSnapshot(tmp_ / "site"), before);
  EXPECT_FALSE(fs::exists(tmp_ / "site/map1.inc"));
}

TEST_F(BadInputTest, PageLevelFarBeyondAnyTreeEndsTheRun) {
  struct Case {
    const char* level;
    bool accepted;
  };
  const Case cases[] = {
      {"4096", true}, {"-4096", true}, {"4097", false}, {"-4097", false}, {"2000000000", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Project();
    tmp_.Write("site/page123.htm",
               std::string("$\xA3-> $ VAR    $$CHEMINNIVEAU$$=") + c.level + "\r\n");
    const std::string error = Run();
    const std::string map1 = tmp_.Read("site/map1.inc");
    if (c.accepted) {
      EXPECT_EQ(error, "");
      // One list line a level, and no more.
      EXPECT_EQ(map1, c.level[0] == '-' ? Repeat("</ul>\r\n", 4096) : Repeat("<ul>\r\n", 4096));
    } else {
      EXPECT_EQ(error, kErrPageLevelA + std::string(c.level) + kErrPageLevelB);
      EXPECT_EQ(last_location_, Src("page123.htm") + ", ligne 1");
      EXPECT_EQ(map1, "");
    }
  }
}

}  // namespace
}  // namespace morvane
