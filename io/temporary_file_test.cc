/*
 * Checks that IsTemporaryName accepts exactly the shape of name CreateTemporary makes, and that
 * names it really makes pass.
 */
#include "io/temporary_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory_platform.h"

namespace morvane {
namespace {

TEST(TemporaryName, OnlyTheExactFormCounts) {
  struct Case {
    const char* name;
    bool want;
  };
  // "..morvane-ZZZZZZ" is the shortest name accepted, at 16 bytes: the dot, an empty name part,
  // the 9-byte mark and six letters. ".morvane-abcdef" is one byte short.
  const Case cases[] = {
      {".index_fr.htm.morvane-a1B2c3", true},
      {"..morvane-ZZZZZZ", true},
      // A name that merely holds the mark, as a target chosen by a project may.
      {"www.morvane-abcdef", false},
      {".www.morvane-abcdef.htm", false},
      {".x.morvane-abcde", false},
      {".x.morvane-abcdefg", false},
      {".x.morvane-abc-ef", false},
      {".x.morvane-", false},
      {".morvane-abcdef", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsTemporaryName(c.name), c.want);
  }
}

TEST(TemporaryName, EveryNameMadeHasTheForm) {
  MemoryPlatform platform;
  platform.AddDirectory("/d");
  for (const char* page : {"/d/index_fr.htm", "/d/x", "/d/\xE9t\xE9.css"}) {
    SCOPED_TRACE(page);
    std::string temporary;
    const Opened<OutputFile> created = CreateTemporary(platform, page, temporary);
    ASSERT_EQ(created.error, 0);
    // CreateTemporary gives a full path, so substr(3) drops "/d/" to leave the bare name.
    EXPECT_TRUE(IsTemporaryName(temporary.substr(3)));
  }
}

}  // namespace
}  // namespace morvane
