#ifndef MORVANE_CORE_ENCODING_CHECK_H_
#define MORVANE_CORE_ENCODING_CHECK_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/encoding.h"
#include "core/engine.h"
#include "core/warning.h"

namespace morvane {

// Looks at the lines of one file of the project (the project file, a
// template, an include), as they are read, for the sign that it is written
// in another encoding than the project's:
// - in a Windows-1252 project, a UTF-8 byte-order mark at its start, or bytes
//   that are all valid UTF-8 with at least one character beyond ASCII: the
//   file names its first such line and asks for the line "ENC    utf-8";
// - in a UTF-8 project, bytes that are not valid UTF-8: the warning names
//   the first line that holds some.
class EncodingCheck {
 public:
  explicit EncodingCheck(TextEncoding encoding) : encoding_(encoding) {}

  // The file's next line as read (a byte-order mark included), numbered
  // from 1.
  void AddLine(std::string_view line, int number);
  // True once the lines still to come cannot change the verdict.
  bool settled() const { return settled_; }
  // The warning about `file` once its last line has been added (or the
  // check is settled), or nullopt when there is none.
  std::optional<Warning> Result(const std::string& file) const;

 private:
  TextEncoding encoding_;
  bool settled_ = false;
  int line_ = 0;  // the line the warning names; 0: no warning (yet)
};

// The check of `file` for this run, or nullopt when the file has been
// checked already: each file is warned about at most once per run.
std::optional<EncodingCheck> StartEncodingCheck(const Engine& engine, const std::string& file);

// Ends the check of `file`: when all its lines were read (`read_whole`) or
// its verdict is settled, the file counts as checked for the run and its
// warning, if any, goes to the front end. A check cut short tells nothing
// yet; the file is checked at its next reading.
void FinishEncodingCheck(Engine& engine, const std::string& file, const EncodingCheck& check,
                         bool read_whole);

}  // namespace morvane

#endif  // MORVANE_CORE_ENCODING_CHECK_H_
