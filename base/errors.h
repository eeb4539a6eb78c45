#ifndef MORVANE_BASE_ERRORS_H_
#define MORVANE_BASE_ERRORS_H_

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace morvane {

// A failure that ends a run. what() is the exact text the user sees, in the
// engine's text (Windows-1252, or UTF-8 in a UTF-8 project), before the
// full-stop rule. The location, when known, names the file (and line) where
// the failure happened.
class RunError : public std::exception {
 public:
  explicit RunError(std::string text) : text_(std::move(text)) {}

  const char* what() const noexcept override { return text_.c_str(); }
  // Replaces the text by the same message in another encoding.
  void set_text(std::string text) { text_ = std::move(text); }

  const std::string& location() const { return location_; }
  // Records where the failure happened; the innermost location wins.
  void SetLocationIfEmpty(const std::string& file, int line = 0);

 private:
  std::string text_;
  std::string location_;
};

// A file could not be opened, read, written or closed. Its text is always
// one of the program's fixed texts for such failures, in Windows-1252, never
// a name or a value: the file is named by the location.
class IoError : public RunError {
 public:
  explicit IoError(const std::string& text) : RunError(text) {}
};

// A text could not be converted to a number or a date.
class ConversionError : public RunError {
 public:
  explicit ConversionError(const std::string& text) : RunError(text) {}
};

// Does `step` on the file `path`: a RunError that it throws names the file,
// unless it names a place already, so the user learns which file could not
// be made, read or written.
template <typename Step>
void OnFile(const std::string& path, const Step& step) {
  try {
    step();
  } catch (RunError& error) {
    error.SetLocationIfEmpty(path);
    throw;
  }
}

// The text an error box shows: the error's text followed by a full stop when
// its last character's code is greater than that of ".".
std::string WithFullStop(std::string_view text);

}  // namespace morvane

#endif  // MORVANE_BASE_ERRORS_H_
