#ifndef MORVANE_TEMPLATE_PAGE_NAME_H_
#define MORVANE_TEMPLATE_PAGE_NAME_H_

#include <string>
#include <string_view>

namespace morvane {

// The page name of the template `file_name` for a language with `suffix`:
// the name without its extension and the three characters before it, then
// the suffix, then the extension ("news123.htm", "_fr" -> "news_fr.htm").
std::string PageName(std::string_view file_name, std::string_view suffix);

}  // namespace morvane

#endif  // MORVANE_TEMPLATE_PAGE_NAME_H_
