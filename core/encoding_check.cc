#include "core/encoding_check.h"

#include "base/messages.h"

namespace morvane {

void EncodingCheck::AddLine(std::string_view line, int number) {
  if (settled_) return;
  if (encoding_ == TextEncoding::kUtf8) {
    if (IsValidUtf8(line)) return;
    line_ = number;
    settled_ = true;
    return;
  }
  // A byte-order mark says UTF-8 whatever follows.
  if (number == 1 && line.starts_with(kByteOrderMark)) {
    line_ = 1;
    settled_ = true;
    return;
  }
  const Utf8Scan scan = ScanUtf8(line);
  if (!scan.valid) {
    // Windows-1252 text that is no UTF-8, as it should be.
    line_ = 0;
    settled_ = true;
  } else if (scan.multibyte && line_ == 0) {
    line_ = number;
  }
}

std::optional<Warning> EncodingCheck::Result(const std::string& file) const {
  if (line_ == 0) return std::nullopt;
  const char* text = encoding_ == TextEncoding::kUtf8 ? kWarnNotUtf8 : kWarnLooksUtf8;
  return Warning{file, line_, InEncoding(text, encoding_)};
}

std::optional<EncodingCheck> StartEncodingCheck(const Engine& engine, const std::string& file) {
  if (engine.state.encoding_checked.contains(file)) return std::nullopt;
  return EncodingCheck(engine.encoding);
}

void FinishEncodingCheck(Engine& engine, const std::string& file, const EncodingCheck& check,
                         bool read_whole) {
  if (!read_whole && !check.settled()) return;
  // The same file read again inside its own reading (an include of itself)
  // may have been checked meanwhile.
  if (!engine.state.encoding_checked.insert(file)) return;
  if (std::optional<Warning> warning = check.Result(file)) engine.ui.Warn(*warning);
}

}  // namespace morvane
