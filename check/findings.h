#ifndef MORVANE_CHECK_FINDINGS_H_
#define MORVANE_CHECK_FINDINGS_H_

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "core/run_state.h"

namespace morvane {

// A mistake found in a site: "FILE:LINE: TEXT" once printed. Texts are the
// engine's Windows-1252 bytes. A finding that concerns a whole file has line 1.
struct Finding {
  std::string file;
  int line = 1;
  std::string text;
  bool operator==(const Finding&) const = default;
};

// What the rules know of the site after a run.
struct SiteFacts {
  std::set<std::string> variables;       // names of every variable the run had
  std::vector<std::string> languages;    // codes of the project's languages
  std::set<std::string> includes;        // names of the include entries
  // Page path -> the first template that makes it.
  std::map<std::string, std::string> page_owners;
  // What a link's target is in the site as the run leaves it.
  enum class Target { kPresent, kMissing, kStale, kOutside };
  std::function<Target(const std::string& path)> link_target;
  // The project's encoding: of the texts looked at, and of the findings.
  TextEncoding encoding = TextEncoding::kWindows1252;
};

// What one rule looks at: a line of a file, a file's path, or a link.
enum class Scope {
  kProjectLine,    // a line of the project file
  kTemplateLine,   // a line of a template or an included file
  kTemplate,       // a template's path (`text`), with its pages in `pages`
  kPublishedFile,  // the source path (`text`) of a file the run copies
  kPageLink,       // a URL (`text`) of a page (`file`), already resolved to `target`
  kDelivered,      // found by another unit, which hands in its own findings
};

struct Subject {
  const SiteFacts& site;
  std::string_view file;  // the file looked at (a page for a link)
  std::string_view text;  // the line, path or URL
  std::string_view target = {};              // a link's resolved path
  std::vector<std::string> pages = {};       // a template's pages
};

// One kind of finding: a row of kFindingRules. `check` appends the texts of
// what it finds in `subject` to `texts`.
struct FindingRule {
  const char* id;
  Scope scope;
  void (*check)(const Subject& subject, std::vector<std::string>& texts);
};

// Every kind of finding, in the order they are looked for. A new kind is a
// new row (and, when it looks at something new, a new Scope).
extern const std::vector<FindingRule> kFindingRules;

// The texts of every rule of `scope` that finds something in `subject`.
std::vector<std::string> Inspect(Scope scope, const Subject& subject);

// True when `name` (a file name without its directory) looks like an
// editor's backup or a merge's leftover.
bool LooksLikeLeftover(std::string_view name);

// The finding "leaves-tree" for a link of the source tree that leads out of
// it, as the run treats such links (`links`), in the project's `encoding`.
std::string LeavingLinkText(const LeavingLink& link, OutsideLinks links, TextEncoding encoding);

}  // namespace morvane

#endif  // MORVANE_CHECK_FINDINGS_H_
