// The bundled example site (a UTF-8 project), and the same site kept among
// the test trees as a Windows-1252 project, each built by the real engine
// from a copy in a temporary directory: every template gives a page in every
// language, and every relative link of every page leads to a file of the
// generated site.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "template/page_name.h"
#include "tests/engine_fixture.h"
#include "walk/dispatcher.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;

// A site to build: its tree in the sources, and the encoding it declares.
struct ExampleSite {
  const char* tree;
  TextEncoding encoding;
};

class ExampleSiteTest : public testing::EngineTest,
                        public ::testing::WithParamInterface<ExampleSite> {
 protected:
  void SetUp() override {
    fs::copy(fs::path(MORVANE_SOURCE_DIR) / GetParam().tree, site_, fs::copy_options::recursive);
    fs::create_directories(tmp_ / "www");
    ui_.project_path = site_ + "/site.mvf";
  }

  // "$£" in the site's encoding.
  static std::string MarkerStart() {
    return GetParam().encoding == TextEncoding::kUtf8 ? "$\xC2\xA3" : "$\xA3";
  }

  // The generated site: the target root's mirror of the source root.
  fs::path Generated() const { return fs::path(tmp_ / "www") / "site"; }

  const std::string site_ = tmp_ / "site";
};

// The values of the href, src and background attributes of `page` that name
// a file of the site: not an absolute URL, a mail address or an anchor; a
// query or fragment is dropped.
std::vector<std::string> RelativeLinks(const std::string& page) {
  static const std::regex kAttribute(R"re(\b(?:href|src|background)\s*=\s*"([^"]*)")re",
                                     std::regex::icase);
  static const std::regex kScheme(R"(^[A-Za-z][A-Za-z0-9+.-]*:)");
  std::vector<std::string> links;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), kAttribute);
       it != std::sregex_iterator(); ++it) {
    std::string link = (*it)[1];
    if (link.empty() || link.starts_with("#") || link.starts_with("//") ||
        std::regex_search(link, kScheme)) {
      continue;
    }
    link = link.substr(0, link.find_first_of("?#"));
    links.push_back(link);
  }
  return links;
}

TEST_P(ExampleSiteTest, EveryTemplateGivesAPageInEveryLanguage) {
  ASSERT_EQ(Run(), "") << last_location_;
  EXPECT_EQ(engine_.encoding, GetParam().encoding);
  // Every file is written in the encoding the project declares.
  EXPECT_THAT(ui_.warnings, ::testing::IsEmpty());
  const RunState& state = engine_.state;
  ASSERT_EQ(state.languages.size(), 2u);
  EXPECT_EQ(state.languages[0].code, "fr");
  EXPECT_EQ(state.languages[1].code, "en");

  int templates = 0;
  for (const auto& entry : fs::recursive_directory_iterator(site_)) {
    const std::string path = entry.path().string();
    if (!entry.is_regular_file() || MatchesPatternList(path, state.skip_list) ||
        !MatchesPatternList(path, state.treat_list)) {
      continue;
    }
    ++templates;
    const fs::path dir = Generated() / fs::relative(entry.path().parent_path(), site_);
    for (const Language& language : state.languages) {
      const fs::path page = dir / PageName(entry.path().filename().string(), language.suffix,
                                           GetParam().encoding);
      EXPECT_TRUE(fs::is_regular_file(page)) << page << " for " << path;
    }
  }
  EXPECT_GT(templates, 0);
}

// Every relative link of the pages below `root` that does not lead to a file
// below `root`, as "page: link"; `links` counts the links looked at.
std::vector<std::string> BrokenLinks(const fs::path& root, int& links) {
  std::vector<std::string> broken;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".htm") continue;
    const std::string page = testing::TempDir::ReadFile(entry.path().string());
    for (const std::string& link : RelativeLinks(page)) {
      ++links;
      const fs::path target = (entry.path().parent_path() / link).lexically_normal();
      const fs::path inside = target.lexically_relative(root);
      // A link from the server's root depends on where the site is put.
      if (link.starts_with("/") || inside.empty() || *inside.begin() == ".." ||
          !fs::is_regular_file(target)) {
        broken.push_back(entry.path().lexically_relative(root).string() + ": " + link);
      }
    }
  }
  return broken;
}

TEST_P(ExampleSiteTest, EveryRelativeLinkLeadsToAFileOfTheSite) {
  ASSERT_EQ(Run(), "") << last_location_;
  int links = 0;
  EXPECT_EQ(BrokenLinks(Generated().lexically_normal(), links), std::vector<std::string>{});
  EXPECT_GT(links, 0);
}

TEST_P(ExampleSiteTest, NoPlaceholderIsLeftInAPage) {
  ASSERT_EQ(Run(), "") << last_location_;
  for (const auto& entry : fs::recursive_directory_iterator(Generated())) {
    if (entry.path().extension() != ".htm") continue;
    // A placeholder left as written names a variable that the project lacks.
    EXPECT_EQ(testing::TempDir::ReadFile(entry.path().string()).find("$$"), std::string::npos)
        << entry.path();
  }
}

TEST_P(ExampleSiteTest, ALinkToAMissingPageIsFound) {
  tmp_.Write("site/menu.inc", testing::TempDir::ReadFile(site_ + "/menu.inc") +
                                  "<a href=\"$$RACINE$$produits/missing" + MarkerStart() +
                                  "$.htm\">x</a>\r\n");
  ASSERT_EQ(Run(), "") << last_location_;
  int links = 0;
  const std::vector<std::string> broken = BrokenLinks(Generated().lexically_normal(), links);
  EXPECT_THAT(broken, Contains("index_fr.htm: produits/missing_fr.htm"));
  EXPECT_THAT(broken, Contains("actualites/2024/salon_en.htm: ../../produits/missing_en.htm"));
}

INSTANTIATE_TEST_SUITE_P(Sites, ExampleSiteTest,
                         ::testing::Values(ExampleSite{"examples/site", TextEncoding::kUtf8},
                                           ExampleSite{"tests/trees/site1252",
                                                       TextEncoding::kWindows1252}),
                         [](const ::testing::TestParamInfo<ExampleSite>& info) {
                           return info.param.encoding == TextEncoding::kUtf8 ? "Utf8Example"
                                                                             : "Windows1252Tree";
                         });

TEST(RelativeLinks, KeepsOnlyLinksToFilesOfTheSite) {
  const std::string page =
      "<a href=\"a/b_fr.htm\">x</a><img SRC=\"../i.png\"><a href=\"https://example.org/\">"
      "<a href=\"mailto:x@example.org\"><a href=\"#top\"><a href=\"c.htm?q=1#s\">"
      "<td background=\"d.png\"><a href=\"//cdn.example.org/x.js\"><a href=\"\">";
  EXPECT_EQ(RelativeLinks(page),
            (std::vector<std::string>{"a/b_fr.htm", "../i.png", "c.htm", "d.png"}));
}

}  // namespace
}  // namespace morvane
