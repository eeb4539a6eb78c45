/*
 * Checks the text helpers against tables of edge cases: integer forms that are accepted and
 * refused, the limits of the 32-bit range, clamping in Copy, the full-stop rule, ASCII-only case
 * folding in suffix matches, and lexical path forms. It also checks that a conversion error's
 * message follows the encoding of the text it quotes.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace morvane {
namespace {

TEST(ParseInt, AcceptsDecimalAndHexOnly) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> want;
  };
  // Each refused form fails on its own rule: a trailing or inner blank, a sign before hex, a
  // prefix with no digits, a value one past either end of the range, a tab instead of a blank, or
  // a letter in a decimal.
  const Case cases[] = {
      {"42", 42},          {"  -7", -7},          {"+5", 5},
      {"$1F", 31},         {"x1f", 31},           {"X10", 16},
      {"0x10", 16},        {"0X7fffffff", 2147483647},
      {"007", 7},          {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"", std::nullopt},  {"   ", std::nullopt}, {"12 ", std::nullopt},
      {"1 2", std::nullopt}, {"+$10", std::nullopt}, {"-0x10", std::nullopt},
      {"$", std::nullopt}, {"0x", std::nullopt},  {"-", std::nullopt},
      {"2147483648", std::nullopt}, {"$80000000", std::nullopt},
      {"-2147483649", std::nullopt}, {"\t1", std::nullopt}, {"1a", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TryParseInt(c.text), c.want);
  }
}

TEST(ParseInt, ErrorNamesTheText) {
  try {
    // The trailing blank makes the parse fail, and the message quotes the text exactly, blank
    // included.
    ParseInt("3 ");
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_EQ(std::string(error.what()), "'3 ' n'est pas une valeur enti\xE8re correcte");
    EXPECT_EQ(WithFullStop(error.what()), "'3 ' n'est pas une valeur enti\xE8re correcte.");
  }
  // In a UTF-8 project the text is UTF-8 already and the message joins it.
  try {
    // The quoted bytes are kept as they are, while the fixed halves are converted, so their
    // accented letter becomes two bytes.
    ParseInt("\xC5\x81", TextEncoding::kUtf8);
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_EQ(std::string(error.what()), "'\xC5\x81' n'est pas une valeur enti\xC3\xA8re correcte");
  }
}

TEST(Copy, NeverFails) {
  EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
  EXPECT_EQ(Copy("abcdef", -4, 2), "ab");
  EXPECT_EQ(Copy("abcdef", 7, 1), "");
  EXPECT_EQ(Copy("abcdef", 3, 0), "");
  EXPECT_EQ(Copy("abcdef", 3, -2), "");
  EXPECT_EQ(Copy("abcdef", 5, 100), "ef");
  EXPECT_EQ(CopyFrom("abcdef", 4), "def");
  EXPECT_EQ(Pos("=", "a=b=c"), 2);
  EXPECT_EQ(Pos("=", "abc"), 0);
}

TEST(WithFullStop, AddsAStopAfterCharactersAboveTheDot) {
  EXPECT_EQ(WithFullStop("Disque plein"), "Disque plein.");
  EXPECT_EQ(WithFullStop("Erreur E/S 5"), "Erreur E/S 5.");
  EXPECT_EQ(WithFullStop("Acc\xE8s au fichier refus\xE9"), "Acc\xE8s au fichier refus\xE9.");
  EXPECT_EQ(WithFullStop("fin."), "fin.");
  // '!' sorts below '.', so no stop follows it.
  EXPECT_EQ(WithFullStop("fin !"), "fin !");
  EXPECT_EQ(WithFullStop("a-"), "a-");
  EXPECT_EQ(WithFullStop(""), "");
}

TEST(Patterns, IgnoreAsciiCaseOnly) {
  EXPECT_TRUE(EndsWithIgnoringCase("/s/INDEX.HTM", ".htm"));
  EXPECT_TRUE(EndsWithIgnoringCase("/s/a.htm", ""));
  EXPECT_TRUE(EndsWithIgnoringCase("/s/img/a.gif", "IMG/A.GIF"));
  // The accented capital and small letters differ beyond what ASCII folding reaches, so the match
  // fails.
  EXPECT_FALSE(EndsWithIgnoringCase("/s/\xC9t\xE9.htm", "\xE9t\xE9.htm"));
  // A pattern longer than the path never matches.
  EXPECT_FALSE(EndsWithIgnoringCase(".htm", "x.htm"));
}

TEST(LexicalForm, DropsDotsAndRepeatedSeparators) {
  EXPECT_EQ(LexicalForm("/a/b/../c/./d//"), "/a/c/d");
  EXPECT_EQ(LexicalForm("/"), "");
  EXPECT_EQ(LexicalForm("/.."), "");
  // ".." stays a name: each caller decides what climbing means to it.
  EXPECT_EQ(PathNames("/a//./b/../c/"),
            (std::vector<std::string_view>{"a", "b", "..", "c"}));
  EXPECT_TRUE(PathNames("").empty());
  EXPECT_TRUE(PathNames("/./").empty());
  EXPECT_TRUE(IsSameOrInside("/a/b", "/a"));
  EXPECT_TRUE(IsSameOrInside("/a", "/a"));
  EXPECT_TRUE(IsSameOrInside("/a", ""));
  EXPECT_FALSE(IsSameOrInside("/ab", "/a"));
  EXPECT_FALSE(IsSameOrInside("/a", "/a/b"));
  EXPECT_EQ(DirectoryOf("/a/b.htm"), "/a");
  EXPECT_EQ(DirectoryOf("/b.htm"), "");
  EXPECT_EQ(DirectoryOf("b.htm"), ".");
}

}  // namespace
}  // namespace morvane
