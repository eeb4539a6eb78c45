#include "template/page_name.h"

#include <algorithm>

namespace morvane {

std::string PageName(std::string_view file_name, std::string_view suffix) {
  const std::size_t dot = file_name.rfind('.');
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : file_name.substr(dot);
  std::string_view base = file_name.substr(0, file_name.size() - extension.size());
  base.remove_suffix(std::min<std::size_t>(3, base.size()));
  std::string page(base);
  page += suffix;
  page += extension;
  return page;
}

}  // namespace morvane
