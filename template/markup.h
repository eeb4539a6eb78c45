#ifndef MORVANE_TEMPLATE_MARKUP_H_
#define MORVANE_TEMPLATE_MARKUP_H_

#include <string_view>

namespace morvane {

// "$£": begins the condition and output markers, followed by a language's
// code. The site map writes its entry lines with it, and the template
// processor reads them back when a page includes a map.
inline constexpr std::string_view kMarkerStart = "$\xA3";

}  // namespace morvane

#endif  // MORVANE_TEMPLATE_MARKUP_H_
