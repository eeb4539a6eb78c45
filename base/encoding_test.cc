/*
 * Tests the conversions between Windows-1252 and UTF-8 against fixed byte strings: the round trip
 * of all 256 bytes, the table both ways, rejection of malformed UTF-8 and of characters without a
 * byte, the two escaping forms, the scan flags, the encoding-dependent helpers and the dropping of
 * a leading byte-order mark. Each table test sets SCOPED_TRACE to a printable or escaped form of
 * its case, so a failure names it readably.
 */
#include "base/encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace morvane {
namespace {

TEST(Encoding, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  const std::string utf8 = Cp1252ToUtf8(all);
  // Holds only because the unassigned bytes map to control characters of the same value: each byte
  // then has a code point, and each such code point a byte again.
  EXPECT_EQ(Utf8ToCp1252(utf8), all);
}

TEST(Encoding, MapsBytesThroughTheFullTable) {
  struct Case {
    const char* cp1252;
    const char* utf8;
  };
  // Each pair is checked in both directions, so every entry must be the exact inverse of its
  // partner.
  const Case cases[] = {
      {"A", "A"},
      {"\x80", "\xE2\x82\xAC"},  // euro sign
      {"\x81", "\xC2\x81"},      // the five unassigned bytes keep their value
      {"\x8D", "\xC2\x8D"},
      {"\x8F", "\xC2\x8F"},
      {"\x90", "\xC2\x90"},
      {"\x9D", "\xC2\x9D"},
      {"\x8C", "\xC5\x92"},  // OE ligature
      {"\x99", "\xE2\x84\xA2"},
      {"\x9F", "\xC5\xB8"},
      {"\xA0", "\xC2\xA0"},
      {"\xA3", "\xC2\xA3"},
      {"Actualit\xE9s", "Actualit\xC3\xA9s"},
      {"\xFF", "\xC3\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
  }
}

TEST(Encoding, RejectsInvalidUtf8AndCharactersWithoutAByte) {
  // Covers both failures of Utf8ToCp1252: DecodeAt giving length 0 for malformed bytes, and ByteOf
  // giving -1 for a valid character outside the table.
  const char* const cases[] = {
      "\x80",              // continuation byte alone
      "a\xC3",             // cut sequence
      "\xE2\x82",          // cut sequence
      "\xC3(",             // lead byte without continuation
      "\xC0\xAF",          // overlong "/"
      "\xE0\x80\xAF",      // overlong "/"
      "\xF0\x80\x80\xAF",  // overlong "/"
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xFF",              // never in UTF-8
      "\xC2\x80",          // U+0080: 0x80 is the euro sign
      "\xE4\xB8\xAD",      // a CJK character
      "\xF0\x9F\x98\x80",  // an emoji
  };
  for (const char* text : cases) {
    SCOPED_TRACE(PrintableCp1252(text));
    EXPECT_EQ(Utf8ToCp1252(text), std::nullopt);
  }
}

TEST(Encoding, PrintableFormsEscapeWhatCannotBeShown) {
  struct Case {
    const char* text;
    const char* printable_cp1252;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xE9"},
      {"a\xFF"
       "b",
       "a\\xFFb"},
      {"\xE4\xB8\xAD.mvf", "\\xE4\\xB8\\xAD.mvf"},
      {"\xC0\xAF", "\\xC0\\xAF"},
      {"\xC3", "\\xC3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printable_cp1252);
    EXPECT_EQ(PrintableCp1252(c.text), c.printable_cp1252);
  }
}

TEST(Encoding, Utf8ScanTellsValidityAndCharactersBeyondAscii) {
  struct Case {
    const char* text;
    bool valid;
    bool multibyte;
  };
  const Case cases[] = {
      {"", true, false},
      {"plain <p>", true, false},
      {"\xEF\xBB\xBF", true, true},  // a byte-order mark is a character too
      {"caf\xC3\xA9", true, true},
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       true, true},
      {"\xF0\x9F\x98\x80", true, true},
      {"caf\xE9", false, false},  // Windows-1252
      {"\xC3\xA9t\xE9", false, true},
      {"\xA3", false, false},
      {"\xC0\xAF", false, false},
      {"\xED\xA0\x80", false, false},
      {"a\xE2\x82", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EscapeInvalidUtf8(c.text));
    const Utf8Scan scan = ScanUtf8(c.text);
    EXPECT_EQ(scan.valid, c.valid);
    // multibyte is checked only for valid texts: ScanUtf8 returns at the first invalid character,
    // so the flag then tells only what came before it.
    if (c.valid) {
      EXPECT_EQ(scan.multibyte, c.multibyte);
    }
    EXPECT_EQ(IsValidUtf8(c.text), c.valid);
  }
}

TEST(Encoding, EscapingKeepsValidCharactersAndShowsStrayBytes) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  // Unlike PrintableCp1252, valid characters beyond the table stay as UTF-8; only bytes that start
  // no valid character become \xNN, one at a time.
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA"},
      {"caf\xE9.htm", "caf\\xE9.htm"},
      {"\xE6\x97\xA5\xFF\xE6\x9C\xAC", "\xE6\x97\xA5\\xFF\xE6\x9C\xAC"},
      {"\xC3", "\\xC3"},
      {"\xC0\xAF", "\\xC0\\xAF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(EscapeInvalidUtf8(c.text), c.escaped);
  }
}

TEST(Encoding, FixedTextsAndShownTextsFollowTheEncoding) {
  // The two helpers convert in opposite cases: InEncoding only for a UTF-8 run, ShownAsUtf8 only
  // for a Windows-1252 one.
  EXPECT_EQ(InEncoding("Cr\xE9"
                       "ation",
                       TextEncoding::kWindows1252),
            "Cr\xE9"
            "ation");
  EXPECT_EQ(InEncoding("Cr\xE9"
                       "ation",
                       TextEncoding::kUtf8),
            "Cr\xC3\xA9"
            "ation");
  EXPECT_EQ(ShownAsUtf8("\xE9t\xE9", TextEncoding::kWindows1252), "\xC3\xA9t\xC3\xA9");
  // UTF-8 text is never converted again, even where it is not valid.
  EXPECT_EQ(ShownAsUtf8("\xC3\xA9t\xE9", TextEncoding::kUtf8), "\xC3\xA9t\xE9");
}

TEST(Encoding, OnlyALeadingByteOrderMarkIsDropped) {
  const std::string mark(kByteOrderMark);
  struct Case {
    std::string line;
    std::string want;
  };
  // One mark is dropped, and only at the start; a second mark, one later in the line, or a cut one
  // stays.
  const Case cases[] = {
      {mark + "CIB    www", "CIB    www"},
      {mark, ""},
      {mark + mark + "x", mark + "x"},
      {"x" + mark, "x" + mark},
      {"\xEF\xBB", "\xEF\xBB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EscapeInvalidUtf8(c.line));
    std::string line = c.line;
    DropByteOrderMark(line);
    EXPECT_EQ(line, c.want);
  }
}

}  // namespace
}  // namespace morvane
