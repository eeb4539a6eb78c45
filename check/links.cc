/*
 * Finds the URLs that an HTML page links to and turns the relative ones into file paths.
 * ExtractLinks parses the page with gumbo and walks the tree depth-first, keeping each href and
 * src of the listed elements with its line. ResolveLink then trims the URL, drops its query and
 * fragment, leaves alone any URL with a scheme or a leading slash, decodes percent escapes and
 * hands the joined path to LexicalForm.
 */
#include "check/links.h"

#include <gumbo.h>

#include <cstring>

#include "base/text.h"

namespace morvane {
namespace {

bool IsLinkElement(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_SOURCE:
      return true;
    default:
      return false;
  }
}

// Visits nodes in document order, going into template contents too; text and comment nodes end the
// recursion. An element with both href and src gives two links.
void Collect(const GumboNode* node, std::vector<PageLink>& links) {
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) return;
  const GumboElement& element = node->v.element;
  if (IsLinkElement(element.tag)) {
    for (unsigned i = 0; i < element.attributes.length; ++i) {
      const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
      if (std::strcmp(attribute->name, "href") != 0 && std::strcmp(attribute->name, "src") != 0) {
        continue;
      }
      // value_start.line is the line where gumbo found the attribute's value, and the value is
      // copied into the std::string here, before the parse output is destroyed.
      links.push_back({static_cast<int>(attribute->value_start.line), attribute->value});
    }
  }
  for (unsigned i = 0; i < element.children.length; ++i) {
    Collect(static_cast<const GumboNode*>(element.children.data[i]), links);
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An escape that is cut short or has a non-hex digit stays as written: "a%20b" gives "a b", while
// "a%zz" stays "a%zz".
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// A scheme needs a letter first, then letters, digits, '+', '-' or '.' up to the first colon:
// "mailto:x" has one, while "./a:b" and "a/b:c" do not, so they stay relative.
bool HasScheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<PageLink> ExtractLinks(std::string_view utf8) {
  // The whole page is parsed at once, and the output is freed with the same options once every
  // link has been copied out.
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.data(), utf8.size());
  std::vector<PageLink> links;
  Collect(output->root, links);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return links;
}

std::optional<std::string> ResolveLink(std::string_view dir, std::string_view url) {
  // Browsers drop blanks around a URL.
  while (!url.empty() && (url.front() == ' ' || url.front() == '\t' || url.front() == '\n')) {
    url.remove_prefix(1);
  }
  while (!url.empty() && (url.back() == ' ' || url.back() == '\t' || url.back() == '\n')) {
    url.remove_suffix(1);
  }
  // find_first_of gives npos when there is neither '?' nor '#', and substr then keeps the whole
  // URL; "#top" becomes empty.
  url = url.substr(0, url.find_first_of("?#"));
  // A leading '/' covers both "/x" and "//host".
  if (url.empty() || HasScheme(url) || url.front() == '/') return std::nullopt;
  // Example: dir "/t/site" and url "../img/a%20b.png" become "/t/site/../img/a b.png" before
  // LexicalForm resolves the "..".
  return LexicalForm(std::string(dir) + "/" + PercentDecoded(url));
}

}  // namespace morvane
