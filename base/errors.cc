/*
 * Fills in a RunError's location only once, and adds a closing full stop to error texts.
 */
#include "base/errors.h"

#include "base/messages.h"

namespace morvane {

void RunError::SetLocationIfEmpty(const std::string& file, int line) {
  if (!location_.empty()) return;
  location_ = file;
  if (line > 0) location_ += std::string(kLocationLine) + std::to_string(line);
}

std::string WithFullStop(std::string_view text) {
  std::string shown(text);
  // The cast to unsigned makes accented Windows-1252 bytes count, while '!' and '-' sort below the
  // dot.
  if (!shown.empty() && static_cast<unsigned char>(shown.back()) > '.') shown += '.';
  return shown;
}

}  // namespace morvane
