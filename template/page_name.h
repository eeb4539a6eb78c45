#ifndef MORVANE_TEMPLATE_PAGE_NAME_H_
#define MORVANE_TEMPLATE_PAGE_NAME_H_

#include <string>
#include <string_view>

#include "base/encoding.h"

namespace morvane {

// The page name of the template `file_name` for a language with `suffix`:
// the name without its extension and the three characters before it, then
// the suffix, then the extension ("news123.htm", "_fr" -> "news_fr.htm").
// In UTF-8 a character is a whole UTF-8 character, so that the name stays
// valid; in Windows-1252 it is a byte.
std::string PageName(std::string_view file_name, std::string_view suffix,
                     TextEncoding encoding = TextEncoding::kWindows1252);

}  // namespace morvane

#endif  // MORVANE_TEMPLATE_PAGE_NAME_H_
