#ifndef MORVANE_TESTS_RECORDING_FRONT_END_H_
#define MORVANE_TESTS_RECORDING_FRONT_END_H_

#include <functional>
#include <string>
#include <vector>

#include "core/front_end.h"

namespace morvane::testing {

// A front end that records what the engine asked of it. Texts are kept in
// the engine's bytes, as they came.
class RecordingFrontEnd : public FrontEnd {
 public:
  std::string project_path;
  std::string credit_line = "Morvane 1.0.0";
  ReplaceAnswer replace_answer = ReplaceAnswer::kYes;
  // Called at every PumpEvents, to play a window event in the middle of a run.
  std::function<void()> on_pump;

  std::vector<std::string> status_lines;  // every SetStatusLine, in order
  std::vector<int> positions;             // every SetProgressPosition
  std::vector<std::uint32_t> colors;
  std::vector<std::string> messages;      // message boxes
  std::vector<std::string> replace_questions;
  std::vector<std::string> copy_errors;   // "source: reason"
  std::vector<Warning> warnings;
  std::vector<TextEncoding> encodings;  // every SetTextEncoding
  std::vector<std::string> refused_links;  // "link -> target"
  int shows = 0;
  int pumps = 0;
  int end_requests = 0;

  std::string ProjectPath() override { return project_path; }
  std::string CreditLine() override { return credit_line; }
  void ShowProgressWindow() override { ++shows; }
  void SetProgressPosition(int position) override { positions.push_back(position); }
  void SetStatusLine(const std::string& text) override { status_lines.push_back(text); }
  void SetHeadingColor(std::uint32_t color) override { colors.push_back(color); }
  void PumpEvents() override {
    ++pumps;
    if (on_pump) on_pump();
  }
  void RequestEnd() override { ++end_requests; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  ReplaceAnswer AskReplace(const std::string& target) override {
    replace_questions.push_back(target);
    return replace_answer;
  }
  void ReportCopyError(const std::string& source, const std::string& reason) override {
    copy_errors.push_back(source + ": " + reason);
  }
  void SetTextEncoding(TextEncoding encoding) override { encodings.push_back(encoding); }
  void Warn(const Warning& warning) override { warnings.push_back(warning); }
  void ReportRefusedLink(const std::string& link, const std::string& target) override {
    refused_links.push_back(link + " -> " + target);
  }
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_RECORDING_FRONT_END_H_
