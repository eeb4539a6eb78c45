#include "platform/posix_platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/messages.h"
#include "tests/temp_dir.h"

// The POSIX platform's own duties, on real files: the names' encoding on
// disk, the current directory, the clock, the environment and the locale.
// What every platform promises is checked in platform_contract_test.cc.

namespace morvane {
namespace {

using ::testing::ElementsAre;

// Sets an environment variable (or unsets it for nullopt) and puts the old
// value back when it goes.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_); }

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
    tzset();
  }

  const char* name_;
  std::optional<std::string> old_;
};

// What a call threw, or "<nothing>".
template <typename Call>
std::string ErrorOf(Call call) {
  try {
    call();
  } catch (const RunError& error) {
    return error.what();
  }
  return "<nothing>";
}

TEST(NativePath, IsUtf8AndTheEmptyPathIsTheRoot) {
  EXPECT_EQ(NativePath(""), "/");
  EXPECT_EQ(NativePath("/site/Actualit\xE9s/\x80.htm"), "/site/Actualit\xC3\xA9s/\xE2\x82\xAC.htm");
}

class PosixPlatformTest : public ::testing::Test {
 protected:
  // The engine's path of `relative` in the temporary directory (whose own
  // path is ASCII), given in Windows-1252.
  std::string At(const std::string& relative) const { return dir_.path() + "/" + relative; }

  testing::TempDir dir_;
  PosixPlatform platform_;
};

TEST_F(PosixPlatformTest, NamesAreWindows1252InsideAndUtf8OnDisk) {
  platform_.MakeDirs(At("Actualit\xE9s/\x80"));
  Opened<OutputFile> out =
      platform_.OpenOutput(At("Actualit\xE9s/\x80/caf\xE9.htm"), OpenMode::kCreate);
  ASSERT_EQ(out.error, 0);
  ASSERT_EQ(out.file->Write("x", 1), 0);
  ASSERT_EQ(out.file->Close(), 0);
  EXPECT_EQ(dir_.Read("Actualit\xC3\xA9s/\xE2\x82\xAC/caf\xC3\xA9.htm"), "x");

  const std::vector<DirEntry> entries = platform_.List(At("Actualit\xE9s/\x80"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "caf\xE9.htm");
  Opened<InputFile> in = platform_.OpenInput(At("Actualit\xE9s/\x80/caf\xE9.htm"));
  ASSERT_EQ(in.error, 0);
  EXPECT_EQ(in.file->status().size, 1u);
}

TEST_F(PosixPlatformTest, InAUtf8ProjectNamesAreTheSameBytesInsideAndOnDisk) {
  platform_.SetTextEncoding(TextEncoding::kUtf8);
  const std::string dir =
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA";  // Lodz, with its accents
  platform_.MakeDirs(At(dir + "/\xE6\x97\xA5"));
  for (const std::string name : {"caf\xC3\xA9.htm", "bad\xFF.htm"}) {
    Opened<OutputFile> out =
        platform_.OpenOutput(At(dir + "/\xE6\x97\xA5/" + name), OpenMode::kCreate);
    ASSERT_EQ(out.error, 0);
    ASSERT_EQ(out.file->Close(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ / (dir + "/\xE6\x97\xA5/" + name)));
  }
  std::vector<std::string> names;
  for (const DirEntry& entry : platform_.List(At(dir + "/\xE6\x97\xA5")))
    names.push_back(entry.name);
  // Invalid UTF-8 too comes as it is: the engine judges the names.
  EXPECT_THAT(names, ElementsAre("bad\xFF.htm", "caf\xC3\xA9.htm"));
  EXPECT_EQ(platform_.ProjectFilePath(At(dir + "/../\xE6\x97\xA5.mvf")), At("\xE6\x97\xA5.mvf"));
}

TEST_F(PosixPlatformTest, NameWithoutWindows1252FormStopsTheListing) {
  struct Case {
    const char* native;
    const char* shown;
  };
  const Case cases[] = {
      {"\xE4\xB8\xAD.htm", "\\xE4\\xB8\\xAD.htm"},
      {"caf\xC3\xA9\xFF", "caf\xE9\\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    testing::TempDir dir;
    dir.Write(c.native, "");
    EXPECT_EQ(ErrorOf([&] { platform_.List(dir.path()); }),
              kErrUnconvertibleName + dir.path() + "/" + c.shown);
  }
}

// A held tree changes where the kernel starts looking, never what a path
// finds: the same files below it, beside it and out of it through "..".
TEST_F(PosixPlatformTest, HeldTreeFindsWhatTheWholePathFinds) {
  dir_.Write("site/a/page.htm", "12345");
  dir_.Write("site2/other.htm", "123");
  dir_.Write("outside.htm", "1");
  PosixPlatform holding;
  holding.HoldTree(At("site"));
  const std::string paths[] = {
      At("site/a/page.htm"), At("site//a/page.htm"), At("site/a/../a/page.htm"),
      At("site/../outside.htm"), At("site2/other.htm"), At("site"), At("site/"),
      At("site/missing.htm"), At("site/a"), "/",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::optional<FileStatus> held = holding.Status(path);
    const std::optional<FileStatus> plain = platform_.Status(path);
    ASSERT_EQ(held.has_value(), plain.has_value());
    if (held) {
      EXPECT_EQ(held->size, plain->size);
      EXPECT_EQ(held->is_directory, plain->is_directory);
    }
    EXPECT_EQ(holding.OpenInput(path).error, platform_.OpenInput(path).error);
  }

  // Released, the path leads to whatever stands there now.
  holding.ReleaseTree();
  std::filesystem::rename(dir_ / "site", dir_ / "old");
  dir_.Write("site/a/page.htm", "12");
  const std::optional<FileStatus> now = holding.Status(At("site/a/page.htm"));
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->size, 2u);
}

TEST_F(PosixPlatformTest, ProjectPathIsMadeAbsoluteAndNormal) {
  const std::filesystem::path old_directory = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::string typed;
    std::string want;
  };
  const Case cases[] = {
      {"site.mvf", here + "/site.mvf"},
      {"./a/../b//site.mvf", here + "/b/site.mvf"},
      {"Actualit\xC3\xA9s/s.mvf", here + "/Actualit\xE9s/s.mvf"},
      {"/x//y/./z.mvf", "/x/y/z.mvf"},
      {"/../../x.mvf", "/x.mvf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(platform_.ProjectFilePath(c.typed), c.want);
  }
  EXPECT_EQ(ErrorOf([&] { platform_.ProjectFilePath("/p/\xE4\xB8\xAD.mvf"); }),
            std::string(kErrUnconvertibleName) + "/p/\\xE4\\xB8\\xAD.mvf");
  std::filesystem::current_path(old_directory);
}

TEST(PosixPlatformClock, ClockAndEnvironmentAreTheSystems) {
  PosixPlatform platform;
  ScopedEnv set("MORVANE_TEST_VALUE", "1.5 x");
  EXPECT_EQ(platform.Environment("MORVANE_TEST_VALUE"), "1.5 x");
  ScopedEnv unset("MORVANE_TEST_VALUE", std::nullopt);
  EXPECT_EQ(platform.Environment("MORVANE_TEST_VALUE"), std::nullopt);

  // time() reads a coarser clock that may lag the precise one by a tick, so
  // the bounds come from the precise clock too.
  const auto seconds_now = [] {
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    return static_cast<std::int64_t>(now.tv_sec);
  };
  const std::int64_t before = seconds_now();
  const FileTime now = platform.Clock();
  EXPECT_GE(now.seconds, before);
  EXPECT_LE(now.seconds, seconds_now());
  EXPECT_GE(now.nanoseconds, 0);
  EXPECT_LT(now.nanoseconds, 1000000000);
}

TEST(PosixPlatformClock, DateTextLeavesTheTimeOutAtMidnight) {
  PosixPlatform platform;
  ScopedEnv tz("TZ", "UTC");
  const std::string old_locale = std::setlocale(LC_ALL, nullptr);
  struct Case {
    const char* locale;
    std::int64_t when;
    bool with_time;
    const char* want;
  };
  const Case cases[] = {
      {"C", 1700000000, false, "11/14/23"},  // 2023-11-14 22:13:20 UTC
      {"C", 1700000000, true, "11/14/23 22:13:20"},
      {"C", 1699920000, true, "11/14/23"},  // 2023-11-14 00:00:00 UTC
      {"C", 1699920001, true, "11/14/23 00:00:01"},
      {"C", -1, true, "12/31/69 23:59:59"},
      {"C.UTF-8", 1700000000, true, "11/14/23 22:13:20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.when));
    // C.UTF-8 is missing from older C libraries; its row then tests nothing.
    if (std::setlocale(LC_ALL, c.locale) == nullptr) continue;
    EXPECT_EQ(platform.DateText(c.when, c.with_time), c.want);
  }
  std::setlocale(LC_ALL, old_locale.c_str());

  ScopedEnv paris("TZ", "CET-1");
  EXPECT_EQ(platform.DateText(1699920000 - 3600, true), "11/14/23");
}

}  // namespace
}  // namespace morvane
