#include "check/findings.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/text.h"
#include "template/markup.h"
#include "template/page_name.h"

namespace morvane {
namespace {

// The keywords of the project file, in columns 1 to 3 ("ENC" names the
// encoding of a project and is no mistake either).
constexpr std::string_view kKeywords[] = {"VAR", "INC", "CIB", "INF", "MAP",
                                          "SKP", "TRT", "LAN", "ENC"};
constexpr std::string_view kInclude = "$$INC:";
// The directives, and the start of every marker, as a Windows-1252 project
// writes them; a UTF-8 project writes their "\xA3" as two bytes.
constexpr std::string_view kDirectives[] = {"$\xA3\xA3" "D:", "$\xA3\xA3" "M:",
                                            "$\xA3\xA3" "L:", "$\xA3-> $ ", "$\xA3$"};
constexpr std::string_view kMarkerStart = kWindows1252Markup.marker_start;
constexpr std::string_view kLanguageMarks[] = {" D ", " - ", "   ", " 0 "};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// `fixed`, one of the fixed texts below or a piece of markup, in the
// encoding of the project looked at.
std::string T(const Subject& s, std::string_view fixed) {
  return InEncoding(fixed, s.site.encoding);
}

bool IsKeyword(std::string_view word) {
  return std::find(std::begin(kKeywords), std::end(kKeywords), word) != std::end(kKeywords);
}

bool IsUpperAscii(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// A project line whose keyword is right but whose columns 4 to 7 are not
// four blanks: its value does not begin where the author thinks.
void ProjectSeparator(const Subject& s, std::vector<std::string>& texts) {
  const std::string_view keyword = s.text.substr(0, 3);
  if (s.text.size() < 3 || !IsKeyword(keyword) || s.text.substr(3, 4) == "    ") return;
  if (s.text.size() == 3) return;  // a bare keyword has no value to misplace
  texts.push_back(T(s, "les colonnes 4 \xE0 7 de la ligne ") + Quoted(keyword) +
                  T(s, " ne sont pas quatre blancs : la valeur commence \xE0 la colonne 8"));
}

// "cib", "Var": a keyword in the wrong case, followed by a blank, is taken as
// a comment.
void ProjectKeywordCase(const Subject& s, std::vector<std::string>& texts) {
  if (s.text.size() < 4 || (s.text[3] != ' ' && s.text[3] != '\t')) return;
  const std::string_view keyword = s.text.substr(0, 3);
  std::string upper(keyword);
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (IsKeyword(keyword) || !IsKeyword(upper)) return;
  texts.push_back(T(s, "mot-cl\xE9 ") + Quoted(keyword) + T(s, " ignor\xE9 : les mots-cl\xE9s s'\xE9") +
                  T(s, "crivent en majuscules (") + Quoted(upper) + T(s, ")"));
}

// Three capitals and a blank that are no keyword: most likely a typo.
void ProjectUnknownKeyword(const Subject& s, std::vector<std::string>& texts) {
  if (s.text.size() < 4 || (s.text[3] != ' ' && s.text[3] != '\t')) return;
  const std::string_view keyword = s.text.substr(0, 3);
  if (!IsUpperAscii(keyword) || IsKeyword(keyword)) return;
  texts.push_back(T(s, "mot-cl\xE9 inconnu ") + Quoted(keyword) + T(s, " : la ligne est ignor\xE9" "e"));
}

// "$$NAME$$" that no variable matches is copied to the page as it is.
void UnknownPlaceholder(const Subject& s, std::vector<std::string>& texts) {
  const std::string_view line = s.text;
  // A project line defines, it does not use.
  if (line.starts_with(T(s, kDirectives[3]))) return;
  std::size_t at = line.find("$$");
  while (at != std::string_view::npos) {
    std::size_t end = at + 2;
    while (end < line.size() && IsNameChar(line[end])) ++end;
    if (end > at + 2 && line.substr(end, 2) == "$$") {
      const std::string_view name = line.substr(at + 2, end - at - 2);
      if (!s.site.variables.contains(std::string(name))) {
        texts.push_back(T(s, "variable inconnue ") + Quoted("$$" + std::string(name) + "$$") +
                        T(s, " : le texte est recopi\xE9 tel quel"));
      }
      at = line.find("$$", end + 2);
    } else {
      at = line.find("$$", at + 2);
    }
  }
}

// A line beginning with "$£" that is no directive and no marker of one of
// the project's languages reaches no page.
void StrayMarkerLine(const Subject& s, std::vector<std::string>& texts) {
  const std::string_view line = s.text;
  const std::string marker_start = T(s, kMarkerStart);
  if (!line.starts_with(marker_start)) return;
  for (std::string_view directive : kDirectives) {
    if (line.starts_with(T(s, directive))) return;
  }
  for (const std::string& code : s.site.languages) {
    const std::string_view after = line.substr(marker_start.size());
    if (!after.starts_with(code)) continue;
    const std::string_view mark = after.substr(code.size(), 3);
    for (std::string_view known : kLanguageMarks) {
      if (mark == known) return;
    }
  }
  const std::size_t shown = std::min<std::size_t>(line.size(), marker_start.size() + 5);
  texts.push_back(T(s, "la ligne ") + Quoted(line.substr(0, shown)) +
                  T(s, " n'est ni une directive ni le marqueur d'une langue du projet : elle "
                  "n'atteint aucune page"));
}

// "$$INC:NAME$$" is carried out only alone on its line and with an include
// entry of that name.
void BadInclude(const Subject& s, std::vector<std::string>& texts) {
  const std::string_view line = s.text;
  const std::size_t at = line.find(kInclude);
  if (at == std::string_view::npos) return;
  const std::string_view name =
      line.size() >= 8 ? line.substr(6, line.size() - 8) : std::string_view();
  if (at != 0 || !line.ends_with("$$") || line.size() < 8 ||
      name.find("$$") != std::string_view::npos) {
    texts.push_back(Quoted(kInclude) +
                    T(s, " n'est pas seul sur sa ligne : la ligne est recopi\xE9" "e telle quelle"));
  } else if (!s.site.includes.contains(std::string(name))) {
    texts.push_back(T(s, "inclusion ") + Quoted(name) +
                    T(s, " sans ligne INC dans le projet : la ligne est recopi\xE9" "e telle quelle"));
  }
}

std::string_view NameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Two templates of one directory that give the same page: the later one
// replaces the earlier one's page.
void SamePage(const Subject& s, std::vector<std::string>& texts) {
  for (const std::string& page : s.pages) {
    const auto owner = s.site.page_owners.find(page);
    if (owner == s.site.page_owners.end() || owner->second == s.file) continue;
    texts.push_back(T(s, "le mod\xE8le donne la page ") + Quoted(NameOf(page)) +
                    T(s, ", que donne d\xE9j\xE0 ") + Quoted(NameOf(owner->second)));
  }
}

// Three characters before the extension are dropped from a page's name, so
// a name of three or fewer loses all of them.
void ShortTemplateName(const Subject& s, std::vector<std::string>& texts) {
  const std::string_view name = NameOf(s.text);
  const std::size_t dot = name.rfind('.');
  const std::size_t stem = dot == std::string_view::npos ? name.size() : dot;
  if (stem > 3) return;
  texts.push_back(T(s, "nom de mod\xE8le trop court : les trois caract\xE8res avant l'extension "
                  "sont retir\xE9s du nom des pages (") +
                  Quoted(PageName(name, "", s.site.encoding)) + T(s, ")"));
}

void LeftoverFile(const Subject& s, std::vector<std::string>& texts) {
  if (!LooksLikeLeftover(NameOf(s.text))) return;
  texts.push_back(T(s, "fichier qui ressemble \xE0 une sauvegarde d'\xE9" "diteur ou \xE0 un reste "
                  "de fusion : il serait publi\xE9"));
}

void BrokenLink(const Subject& s, std::vector<std::string>& texts) {
  switch (s.site.link_target(std::string(s.target))) {
    case SiteFacts::Target::kMissing:
      texts.push_back(T(s, "lien cass\xE9 : ") + Quoted(s.text));
      break;
    case SiteFacts::Target::kStale:
      texts.push_back(T(s, "lien vers ") + Quoted(s.text) +
                      T(s, ", un fichier qu'aucune g\xE9n\xE9ration ne produit plus "
                      "(--prune le supprimerait)"));
      break;
    case SiteFacts::Target::kPresent:
    case SiteFacts::Target::kOutside:  // the row "leaves-tree" is for these
      break;
  }
}

}  // namespace

const std::vector<FindingRule> kFindingRules = {
    {"project-separator", Scope::kProjectLine, ProjectSeparator},
    {"project-keyword-case", Scope::kProjectLine, ProjectKeywordCase},
    {"project-unknown-keyword", Scope::kProjectLine, ProjectUnknownKeyword},
    {"unknown-placeholder", Scope::kTemplateLine, UnknownPlaceholder},
    {"stray-marker-line", Scope::kTemplateLine, StrayMarkerLine},
    {"bad-include", Scope::kTemplateLine, BadInclude},
    {"same-page", Scope::kTemplate, SamePage},
    {"short-template-name", Scope::kTemplate, ShortTemplateName},
    {"leftover-file", Scope::kPublishedFile, LeftoverFile},
    {"broken-link", Scope::kPageLink, BrokenLink},
    // Found by the units that know about them, which hand in their own
    // findings (file, line, text) for the report:
    {"encoding", Scope::kDelivered, nullptr},     // a file in another encoding than the project's
    {"leaves-tree", Scope::kDelivered, nullptr},  // a link that leaves the site's tree
};

std::vector<std::string> Inspect(Scope scope, const Subject& subject) {
  std::vector<std::string> texts;
  for (const FindingRule& rule : kFindingRules) {
    if (rule.scope == scope && rule.check) rule.check(subject, texts);
  }
  return texts;
}

std::string LeavingLinkText(const LeavingLink& link, OutsideLinks links, TextEncoding encoding) {
  std::string text = "lien symbolique qui sort de l'arbre source, vers " + Quoted(link.target);
  if (links == OutsideLinks::kRefuse) return text + InEncoding(" : ignor\xE9 (--safe)", encoding);
  return text + InEncoding(" : ce qu'il d\xE9signe serait publi\xE9 (--safe le refuserait)",
                           encoding);
}

bool LooksLikeLeftover(std::string_view name) {
  if (name.size() >= 2 && name.front() == '#' && name.back() == '#') return true;
  return name.ends_with("~") || EndsWithIgnoringCase(name, ".swp") ||
         EndsWithIgnoringCase(name, ".orig") || EndsWithIgnoringCase(name, ".rej");
}

}  // namespace morvane
