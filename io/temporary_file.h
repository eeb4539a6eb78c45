#ifndef MORVANE_IO_TEMPORARY_FILE_H_
#define MORVANE_IO_TEMPORARY_FILE_H_

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace morvane {

// A new file beside `path` under a hidden temporary name of its own:
// ".NAME.morvane-" and six random letters, NAME being the start of the
// file's own name. Hidden, so a walk that meets it passes it over; beside the
// file, so a rename puts it in the file's place. `temporary` receives its
// path. Returns the platform's error when it cannot be made.
Opened<OutputFile> CreateTemporary(Platform& platform, const std::string& path,
                                   std::string& temporary);
// The same beside the entry `name` of `dir`, a name in `encoding`;
// `temporary` receives its name.
Opened<OutputFile> CreateTemporary(Directory& dir, const std::string& name, TextEncoding encoding,
                                   std::string& temporary);

// True when `name`, a file's name without its directory, is one that
// CreateTemporary makes: ".", the start of a file's own name, ".morvane-" and
// six letters or digits. A name that merely holds ".morvane-" is none.
bool IsTemporaryName(std::string_view name);

// Copies `file` into the directory `dir` under its own name through a
// temporary file, as Directory::CopyInto does; names are in `encoding`.
CopyResult CopyThroughTemporary(Directory& dir, const std::string& file, TextEncoding encoding);

}  // namespace morvane

#endif  // MORVANE_IO_TEMPORARY_FILE_H_
