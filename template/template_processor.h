#ifndef MORVANE_TEMPLATE_TEMPLATE_PROCESSOR_H_
#define MORVANE_TEMPLATE_TEMPLATE_PROCESSOR_H_

#include <memory>
#include <string>

#include "core/engine.h"

namespace morvane {

// Deepest nesting of include files; a deeper one is taken for a cycle.
inline constexpr int kMaxIncludeDepth = 64;

// Reads the template (or include file) `file_name` line by line and turns
// each line into the text of every language's page. In the build pass the
// lines go to each language's open out_file; in the map pass nothing is
// written to pages and, unless the template excluded itself, its site-map
// entries are appended at the end. Throws IoError when a file cannot be read
// or written, ConversionError for a bad directive argument, and RunError for
// includes nested too deeply. `reader`, when given, is `file_name` opened
// already.
void ProcessTemplate(Engine& engine, const std::string& file_name, Pass pass,
                     std::unique_ptr<LineReader> reader = nullptr);

}  // namespace morvane

#endif  // MORVANE_TEMPLATE_TEMPLATE_PROCESSOR_H_
