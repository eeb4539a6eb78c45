/*
 * Feeds lists of lines to EncodingCheck in both project encodings and compares the resulting
 * warning. It then checks when a check counts as settled and that lines after that are ignored.
 */
#include "core/encoding_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/messages.h"

namespace morvane {
namespace {

constexpr TextEncoding k1252 = TextEncoding::kWindows1252;
constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;

TEST(EncodingCheck, NamesTheFirstLineThatTellsTheOtherEncoding) {
  const std::string bom(kByteOrderMark);
  struct Case {
    const char* name;
    TextEncoding encoding;
    std::vector<std::string> lines;
    int want;  // the line the warning names; 0: no warning
  };
  const Case cases[] = {
      {"ASCII", k1252, {"<p>a</p>", "b"}, 0},
      {"no line at all", k1252, {}, 0},
      {"Windows-1252 text", k1252, {"a", "caf\xE9"}, 0},
      {"UTF-8 text", k1252, {"a", "b", "caf\xC3\xA9", "\xC5\x81"}, 3},
      {"UTF-8, then a byte that is not", k1252, {"caf\xC3\xA9", "caf\xE9"}, 0},
      {"a byte-order mark", k1252, {bom + "<p>", "caf\xE9"}, 1},
      {"a byte-order mark past the start", k1252, {"a", bom}, 2},
      {"the markers' pound sign", k1252, {"$\xA3\xA3L:fr"}, 0},
      {"UTF-8 in a UTF-8 project", kUtf8, {bom + "a", "caf\xC3\xA9"}, 0},
      {"Windows-1252 in a UTF-8 project", kUtf8, {"a", "caf\xC3\xA9", "caf\xE9", "\xFF"}, 3},
      {"a cut sequence", kUtf8, {"a\xC3"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodingCheck check(c.encoding);
    int number = 0;
    // Lines are numbered from 1, as AddLine expects; the empty case adds nothing and must give no
    // warning.
    for (const std::string& line : c.lines) check.AddLine(line, ++number);
    const std::optional<Warning> warning = check.Result("/s/a.htm");
    if (c.want == 0) {
      EXPECT_EQ(warning, std::nullopt);
      continue;
    }
    // The message text depends only on the encoding, and Result passes it through InEncoding, so
    // the expectation does the same.
    const char* text = c.encoding == kUtf8 ? kWarnNotUtf8 : kWarnLooksUtf8;
    EXPECT_EQ(warning, (Warning{"/s/a.htm", c.want, InEncoding(text, c.encoding)}));
  }
}

TEST(EncodingCheck, SettlesOnlyWhenNoLaterLineCanChangeTheVerdict) {
  EncodingCheck looks_utf8(k1252);
  looks_utf8.AddLine("caf\xC3\xA9", 1);
  EXPECT_FALSE(looks_utf8.settled());  // a later byte may still be no UTF-8
  looks_utf8.AddLine("caf\xE9", 2);
  EXPECT_TRUE(looks_utf8.settled());

  EncodingCheck not_utf8(kUtf8);
  not_utf8.AddLine("ok", 1);
  EXPECT_FALSE(not_utf8.settled());
  not_utf8.AddLine("\xE9", 2);
  EXPECT_TRUE(not_utf8.settled());
  not_utf8.AddLine("\xFF", 3);
  EXPECT_EQ(not_utf8.Result("f")->line, 2);
}

}  // namespace
}  // namespace morvane
