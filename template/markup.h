#ifndef MORVANE_TEMPLATE_MARKUP_H_
#define MORVANE_TEMPLATE_MARKUP_H_

#include <string_view>

#include "base/encoding.h"

namespace morvane {

// The markers of the template markup that hold a "£": the byte 0xA3 in a
// Windows-1252 project, the two bytes C2 A3 in a UTF-8 one. Columns count
// bytes, so every column that follows a marker moves with its length.
struct Markup {
  // "$£": begins the condition and output markers, followed by a language's
  // code. The site map writes its entry lines with it, and the template
  // processor reads them back when a page includes a map.
  std::string_view marker_start;
  std::string_view heading_directive;    // "$££D:"
  std::string_view map_level_directive;  // "$££M:"
  std::string_view language_directive;   // "$££L:"
  std::string_view project_line;         // "$£-> $ "
  std::string_view code_marker;          // "£$£"
  std::string_view suffix_marker;        // "$£$"
};

inline constexpr Markup kWindows1252Markup = {
    .marker_start = "$\xA3",
    .heading_directive = "$\xA3\xA3" "D:",
    .map_level_directive = "$\xA3\xA3" "M:",
    .language_directive = "$\xA3\xA3" "L:",
    .project_line = "$\xA3-> $ ",
    .code_marker = "\xA3$\xA3",
    .suffix_marker = "$\xA3$",
};

inline constexpr Markup kUtf8Markup = {
    .marker_start = "$\xC2\xA3",
    .heading_directive = "$\xC2\xA3\xC2\xA3" "D:",
    .map_level_directive = "$\xC2\xA3\xC2\xA3" "M:",
    .language_directive = "$\xC2\xA3\xC2\xA3" "L:",
    .project_line = "$\xC2\xA3-> $ ",
    .code_marker = "\xC2\xA3$\xC2\xA3",
    .suffix_marker = "$\xC2\xA3$",
};

// The markup of a project whose text is in `encoding`.
inline const Markup& MarkupOf(TextEncoding encoding) {
  return encoding == TextEncoding::kUtf8 ? kUtf8Markup : kWindows1252Markup;
}

// The byte that every marker holding a "£" holds, in either encoding, and
// that text seldom does: scans look for it first.
inline constexpr char kPoundByte = '\xA3';

}  // namespace morvane

#endif  // MORVANE_TEMPLATE_MARKUP_H_
