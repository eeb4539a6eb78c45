#ifndef MORVANE_TESTS_FAULTY_PLATFORM_H_
#define MORVANE_TESTS_FAULTY_PLATFORM_H_

#include <memory>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/text.h"
#include "platform/posix_platform.h"

namespace morvane::testing {

// The POSIX platform, except that writing below one directory fails, as on
// a full disk: a file there opens and takes its lines, which go nowhere, and
// fails to close; a copy into it fails. Everything else reaches the real
// files.
class FaultyPlatform : public PosixPlatform {
 public:
  // Writes below `dir` (an engine path) fail with the text `error`.
  void FailWritesBelow(const std::string& dir, const std::string& error) {
    failing_dir_ = LexicalForm(dir);
    error_ = error;
  }

  std::unique_ptr<LineWriter> OpenWrite(const std::string& path, WriteMode mode) override {
    if (!Fails(path)) return PosixPlatform::OpenWrite(path, mode);
    return std::make_unique<FailingWriter>(error_);
  }
  CopyResult CopyInto(const std::string& file, const std::string& dir) override {
    if (!Fails(dir)) return PosixPlatform::CopyInto(file, dir);
    return {false, error_};
  }

 private:
  class FailingWriter : public LineWriter {
   public:
    explicit FailingWriter(std::string error) : error_(std::move(error)) {}
    void WriteLine(std::string_view) override {}
    void Close() override { throw IoError(error_); }

   private:
    std::string error_;
  };

  bool Fails(const std::string& path) const {
    return !failing_dir_.empty() && IsSameOrInside(LexicalForm(path), failing_dir_);
  }

  std::string failing_dir_;
  std::string error_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_FAULTY_PLATFORM_H_
