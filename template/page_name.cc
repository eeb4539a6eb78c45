/*
 * Builds one language's page name by cutting the file name at its last dot, trimming the
 * characters before that dot and appending the suffix and the extension.
 */
#include "template/page_name.h"

#include <algorithm>

namespace morvane {

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string PageName(std::string_view file_name, std::string_view suffix, TextEncoding encoding) {
  const std::size_t dot = file_name.rfind('.');
  // A leading dot, as in ".htaccess", makes the whole name the extension, so nothing is left to
  // trim.
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : file_name.substr(dot);
  std::string_view base = file_name.substr(0, file_name.size() - extension.size());
  for (int dropped = 0; dropped < 3 && !base.empty(); ++dropped) {
    std::size_t cut = base.size() - 1;
    // In UTF-8 the continuation bytes of a character go with its lead byte.
    if (encoding == TextEncoding::kUtf8) {
      while (cut > 0 && IsContinuationByte(base[cut])) --cut;
    }
    base = base.substr(0, cut);
  }
  std::string page(base);
  page += suffix;
  page += extension;
  return page;
}

}  // namespace morvane
