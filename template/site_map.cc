#include "template/site_map.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/messages.h"
#include "base/text.h"
#include "template/markup.h"
#include "template/page_name.h"

namespace morvane {

namespace {

// The pieces of the map lines. Every entry line begins with "$£", the
// language's code and three blanks, the output marker that sends it to that
// language's page only; the placeholders are resolved by the including page.
constexpr std::string_view kListClose = "</ul>";
constexpr std::string_view kListOpen = "<ul>";
constexpr std::string_view kSectionClose = "   </td></tr></table><br>";
constexpr std::string_view kSectionOpen =
    "   <table border=\"0\" width=\"100%\" cellspacing=\"0\" cellpadding=\"3\"><tr><td "
    "background=\"$$RACINE$$$$MAP2COIN$$\" width=\"20\"><td align=\"center\" "
    "bgcolor=\"$$MAP2COLBGTITRE$$\"><b>";
constexpr std::string_view kTitleFont = "   <font color=\"$$MAP2COLTXTTITRE$$\">";
constexpr std::string_view kTitleFontEnd = "</font>";
constexpr std::string_view kLinkStart = "   <a href=\"$$RACINE$$";
constexpr std::string_view kTitleLinkMiddle =
    "\" target=\"_top\"><font color=\"$$MAP2COLTXTTITRE$$\">";
constexpr std::string_view kTitleLinkEnd = "</font></a>";
constexpr std::string_view kSectionBody =
    "   </b></td></tr><tr><td bgcolor=\"$$MAP2COLBGTITRE$$\" width=\"20\">&nbsp;</td><td>";
constexpr std::string_view kItemOpen = "   <li>";
constexpr std::string_view kItemLinkMiddle = "\" target=\"_top\">";
constexpr std::string_view kItemLinkEnd = "</a>";
constexpr std::string_view kItemClose = "   </li>";
constexpr std::string_view kHeadingItemEnd = "</li>";
constexpr std::string_view kHeadingItem = "   ";

constexpr std::string_view kTitlePrefix = "TITLE";

// Closes or opens lists from the previous page's level to this one's.
void WriteListLines(LineWriter& file, std::int64_t previous_level, std::int64_t level) {
  for (std::int64_t i = level; i < previous_level; ++i) file.WriteLine(kListClose);
  for (std::int64_t i = previous_level; i < level; ++i) file.WriteLine(kListOpen);
}

// Builds the lines of one language: "$£", the code, then the pieces.
class EntryWriter {
 public:
  EntryWriter(std::string_view marker_start, std::string_view code) {
    prefix_.append(marker_start);
    prefix_.append(code);
  }

  template <typename... Pieces>
  void Write(LineWriter& file, const Pieces&... pieces) {
    line_ = prefix_;
    (line_.append(pieces), ...);
    file.WriteLine(line_);
  }

 private:
  std::string prefix_;
  std::string line_;
};

// The name of the directory that holds `file_name`: the last component of
// its directory path.
std::string_view DirectoryName(std::string_view file_name) {
  const std::size_t slash = file_name.rfind('/');
  if (slash == std::string_view::npos) return {};
  const std::string_view directory = file_name.substr(0, slash);
  const std::size_t parent_slash = directory.rfind('/');
  return parent_slash == std::string_view::npos ? directory : directory.substr(parent_slash + 1);
}

std::string_view BaseName(std::string_view file_name) {
  const std::size_t slash = file_name.rfind('/');
  return slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
}

}  // namespace

void WriteMapEntries(Engine& engine, const std::string& file_name, bool is_heading) {
  RunState& state = engine.state;
  const std::int32_t level = ParseInt(state.variables[kCheminNiveau].value, engine.encoding);
  // The walk keeps the level within the tree's depth, but a variable line
  // can set any number; the lists leading to it would then fill the maps
  // with millions of lines.
  if (level < -kMaxPageLevel || level > kMaxPageLevel) {
    throw RunError(FixedText(engine, kErrPageLevelA) + std::to_string(level) +
                   FixedText(engine, kErrPageLevelB));
  }
  LineWriter& map1 = *state.map1_file;
  LineWriter& map2 = *state.map2_file;

  WriteListLines(map1, state.previous_level, level);
  WriteListLines(map2, state.previous_level, level);

  const std::string_view marker_start = MarkupOf(engine.encoding).marker_start;
  const std::string_view directory_name = DirectoryName(file_name);
  const std::string_view base_name = BaseName(file_name);
  for (const Language& language : state.languages) {
    // The page's own title labels its entry unless it is the language's
    // default title, which every page would share; the directory's name
    // stands in then.
    const std::string title_name = std::string(kTitlePrefix) + LowerAscii(language.code);
    std::string_view label = directory_name;
    for (const Variable& variable : state.variables) {
      if (variable.name != title_name) continue;
      if (variable.value != language.title) label = variable.value;
      break;
    }
    const std::string link =
        state.variables[kChemin].value + PageName(base_name, language.suffix, engine.encoding);
    const bool listed = is_heading || language.present;
    EntryWriter entry(marker_start, language.code);

    if (level == 1) {
      if (state.previous_level > 0) entry.Write(map2, kSectionClose);
      entry.Write(map2, kSectionOpen);
      if (is_heading) {
        entry.Write(map2, kTitleFont, label, kTitleFontEnd);
      } else if (language.present) {
        entry.Write(map2, kLinkStart, link, kTitleLinkMiddle, label, kTitleLinkEnd);
      }
      entry.Write(map2, kSectionBody);
    } else {
      const bool item_lines = level > 1 && listed;
      if (item_lines) entry.Write(map2, kItemOpen);
      if (is_heading) {
        entry.Write(map2, kHeadingItem, label);
      } else if (language.present) {
        entry.Write(map2, kLinkStart, link, kItemLinkMiddle, label, kItemLinkEnd);
      }
      if (item_lines) entry.Write(map2, kItemClose);
    }

    if (is_heading) {
      entry.Write(map1, kItemOpen, label, kHeadingItemEnd);
    } else if (language.present) {
      if (level > 0) entry.Write(map1, kItemOpen);
      entry.Write(map1, kLinkStart, link, kItemLinkMiddle, label, kItemLinkEnd);
      if (level > 0) entry.Write(map1, kItemClose);
    }
  }

  state.previous_level = level;
}

}  // namespace morvane
