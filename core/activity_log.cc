/*
 * Shows progress messages in the front end and appends them to the run's information file when one
 * is named. LogMessage updates the status line and heading colour and lets events run before the
 * file write. LogInterruption builds its text with InterruptionMessage, logs it inside
 * InEngineText, and only then requests the end.
 */
#include "core/activity_log.h"

#include "base/errors.h"
#include "base/messages.h"

namespace morvane {

std::uint32_t ColorSource::Next() {
  seed_ = seed_ * 134775813u + 1u;
  // Multiplying by 2^24 and shifting right by 32 keeps the top 24 bits of the new seed, which is
  // seed >> 8. From seed 0 the first call gives seed 1 and colour 0. The second gives seed
  // 134775814 and colour 526468.
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed_) * 16777216u) >> 32);
}

void LogMessage(Engine& engine, std::string_view text) {
  // A string copy, kept alive for the status line and for the lambda that writes it later.
  const std::string line(text);
  engine.ui.SetStatusLine(line);
  engine.ui.SetHeadingColor(engine.colors.Next());
  engine.ui.PumpEvents();
  // The path is formed anew for every message, from the values of this moment.
  const RunState& state = engine.state;
  // The front end has been updated already, so a run without an information file still shows every
  // message.
  if (state.info_file_name.empty()) return;
  const std::string path = state.target_root + "/" + state.info_file_name;
  OnFile(path, [&] {
    auto info = engine.files.OpenWriteBelow(state.target_root, state.info_file_name,
                                            WriteMode::kAppend);
    info->WriteLine(line);
    info->Close();
  });
}

std::string InterruptionMessage(int processed, int total) {
  return kMsgInterruptA + std::to_string(processed) + kMsgInterruptB + std::to_string(total) +
         kMsgInterruptC;
}

void LogInterruption(Engine& engine) {
  InEngineText(engine, [&] {
    LogMessage(engine, FixedText(engine, InterruptionMessage(engine.state.processed_count,
                                                             engine.state.total_count)));
  });
  engine.ui.RequestEnd();
}

}  // namespace morvane
