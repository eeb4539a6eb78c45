#ifndef MORVANE_CHECK_LINKS_H_
#define MORVANE_CHECK_LINKS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A URL of an href or src attribute of a page, with the page line it is on.
struct PageLink {
  int line = 1;
  std::string url;  // UTF-8, as the page holds it once decoded
};

// The href and src URLs of the a, area, link, img, script, iframe and source
// elements of the HTML page `utf8`, parsed as a browser parses it.
std::vector<PageLink> ExtractLinks(std::string_view utf8);

// The file path that the relative URL `url` of a page in the directory
// `dir` leads to, "../" resolved, percent escapes decoded, fragment and
// query dropped; nullopt for a URL that is left alone: one with a scheme
// ("http:", "mailto:"), a network path ("//host"), a path from the server's
// root ("/x") or only a fragment or query ("#top"). The result is lexically
// normal; it may lie outside the site.
std::optional<std::string> ResolveLink(std::string_view dir, std::string_view url);

}  // namespace morvane

#endif  // MORVANE_CHECK_LINKS_H_
