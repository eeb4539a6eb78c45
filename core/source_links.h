#ifndef MORVANE_CORE_SOURCE_LINKS_H_
#define MORVANE_CORE_SOURCE_LINKS_H_

#include <string>

#include "core/engine.h"

namespace morvane {

// True when the file or directory `path` of the source tree leads out of
// the tree, symbolic links followed, so that a run that refuses such links
// must neither follow, copy nor read it. The first time a path is asked
// about in a run, a path that leaves the tree is added to the run's
// leaving_links and, when the run refuses such links, reported to the front
// end; later questions about the same path are answered from memory. A
// path that leads nowhere does not leave the tree: it cannot be read.
bool LeadsOutOfTree(Engine& engine, const std::string& path);

// True when the run refuses `path` as leading out of the source tree.
bool RefusesLink(Engine& engine, const std::string& path);

}  // namespace morvane

#endif  // MORVANE_CORE_SOURCE_LINKS_H_
