#ifndef MORVANE_TEMPLATE_SITE_MAP_H_
#define MORVANE_TEMPLATE_SITE_MAP_H_

#include <string>

#include "core/engine.h"

namespace morvane {

// Deepest page level, up or down, that the site maps take. No directory
// tree that a file system can hold comes near it.
inline constexpr int kMaxPageLevel = 4096;

// Appends the template's entries, one set per language, to map1.inc and
// map2.inc (open in the run state), and sets previous_level. Throws
// ConversionError when CHEMINNIVEAU holds no integer, RunError when it lies
// beyond kMaxPageLevel either way (nothing is written then), IoError when a
// map file cannot be written.
void WriteMapEntries(Engine& engine, const std::string& file_name, bool is_heading);

}  // namespace morvane

#endif  // MORVANE_TEMPLATE_SITE_MAP_H_
