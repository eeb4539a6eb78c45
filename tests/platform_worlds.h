/*
 * Lets one test body run against real files and against the in-memory platform. World gives a test
 * a platform, its root in the engine's text, and ways to create, change, read and list entries
 * there without going through that platform. PosixWorld turns each relative path from Windows-1252
 * into UTF-8 and works on a fresh TempDir, while MemoryWorld hands paths under /work straight to
 * its MemoryPlatform. WorldTest builds a new World from the test parameter for every test.
 */
#ifndef MORVANE_TESTS_PLATFORM_WORLDS_H_
#define MORVANE_TESTS_PLATFORM_WORLDS_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "platform/memory_platform.h"
#include "platform/posix_platform.h"
#include "tests/temp_dir.h"

namespace morvane::testing {

// A platform under test, with an empty directory to work in and the means
// to set its files up and look at them from outside the platform. Relative
// paths are in the engine's text (Windows-1252).
class World {
 public:
  virtual ~World() = default;
  virtual Platform& platform() = 0;
  // The engine's path of the empty directory.
  virtual const std::string& root() const = 0;
  virtual void AddFile(const std::string& relative, const std::string& bytes) = 0;
  virtual void AddDirectory(const std::string& relative) = 0;
  virtual void AddLink(const std::string& relative, const std::string& target) = 0;
  virtual void Remove(const std::string& relative) = 0;
  virtual void SetModTime(const std::string& relative, FileTime time) = 0;
  virtual void SetPermissions(const std::string& relative, std::uint32_t permissions) = 0;
  // The bytes of the file `relative`, or "<missing>".
  virtual std::string Read(const std::string& relative) = 0;
  // The names in the directory `relative`, sorted bytewise, so that a test
  // sees a temporary file left behind.
  virtual std::vector<std::string> Names(const std::string& relative) = 0;

  // The engine's path of `relative`.
  std::string At(const std::string& relative) const {
    // An empty `relative` gives the root itself, not the root with a trailing slash: with root
    // "/work", At("") is "/work" and At("a/b.htm") is "/work/a/b.htm".
    return relative.empty() ? root() : root() + "/" + relative;
  }
};

// The POSIX platform on a fresh temporary directory.
class PosixWorld : public World {
 public:
  Platform& platform() override { return platform_; }
  const std::string& root() const override { return dir_.path(); }
  void AddFile(const std::string& relative, const std::string& bytes) override {
    // TempDir::Write creates missing parent directories, so a nested file needs no AddDirectory
    // first.
    dir_.Write(Native(relative), bytes);
  }
  void AddDirectory(const std::string& relative) override {
    std::filesystem::create_directories(dir_ / Native(relative));
  }
  void AddLink(const std::string& relative, const std::string& target) override {
    // create_symlink makes no parent directories, so they are made here; the target is only
    // converted to UTF-8, not joined to the root, so a relative target stays relative to the
    // link's directory.
    std::filesystem::create_directories(
        std::filesystem::path(dir_ / Native(relative)).parent_path());
    std::filesystem::create_symlink(Cp1252ToUtf8(target), dir_ / Native(relative));
  }
  void Remove(const std::string& relative) override {
    // remove_all takes a directory with everything in it and does not follow a link.
    std::filesystem::remove_all(dir_ / Native(relative));
  }
  void SetModTime(const std::string& relative, FileTime time) override {
    // The first timespec is the access time, the second the modification time; both take `time`.
    const struct timespec times[2] = {{time.seconds, time.nanoseconds},
                                      {time.seconds, time.nanoseconds}};
    // Flag 0 follows a link at this path. A failed ASSERT returns only from this helper; the test
    // records a fatal failure and carries on.
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / Native(relative)).c_str(), times, 0), 0);
  }
  void SetPermissions(const std::string& relative, std::uint32_t permissions) override {
    chmod((dir_ / Native(relative)).c_str(), permissions);
  }
  std::string Read(const std::string& relative) override { return dir_.Read(Native(relative)); }
  std::vector<std::string> Names(const std::string& relative) override {
    std::vector<std::string> names;
    std::error_code error;
    // With an error_code, a missing or unreadable directory gives an empty list instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / Native(relative), error)) {
      // A name with no Windows-1252 form is listed as "?", so it still counts.
      names.push_back(Utf8ToCp1252(entry.path().filename().string()).value_or("?"));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir& dir() { return dir_; }

 private:
  static std::string Native(const std::string& relative) { return Cp1252ToUtf8(relative); }

  TempDir dir_;
  PosixPlatform platform_;
};

// The in-memory platform, working in /work.
class MemoryWorld : public World {
 public:
  // The root must exist here as TempDir's directory exists on disk; root_ is already set, since
  // members are initialised before the body runs.
  MemoryWorld() { platform_.AddDirectory(root_); }
  Platform& platform() override { return platform_; }
  const std::string& root() const override { return root_; }
  void AddFile(const std::string& relative, const std::string& bytes) override {
    platform_.AddFile(At(relative), bytes);
  }
  void AddDirectory(const std::string& relative) override { platform_.AddDirectory(At(relative)); }
  void AddLink(const std::string& relative, const std::string& target) override {
    platform_.AddLink(At(relative), target);
  }
  void Remove(const std::string& relative) override { platform_.RemoveAll(At(relative)); }
  void SetModTime(const std::string& relative, FileTime time) override {
    platform_.SetModTime(At(relative), time);
  }
  void SetPermissions(const std::string& relative, std::uint32_t permissions) override {
    platform_.SetPermissions(At(relative), permissions);
  }
  std::string Read(const std::string& relative) override {
    // Same "<missing>" as TempDir::ReadFile, so one expectation holds in both worlds.
    return platform_.ReadFile(At(relative)).value_or("<missing>");
  }
  std::vector<std::string> Names(const std::string& relative) override {
    std::vector<std::string> names;
    for (const auto& [path, value] : platform_.Tree(At(relative))) {
      // Keeps only keys without '/', so when Tree's keys are relative to the listed directory, "a"
      // is kept and "a/c.htm" is not.
      if (path.find('/') == std::string::npos) names.push_back(path);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  MemoryPlatform& memory() { return platform_; }

 private:
  MemoryPlatform platform_;
  std::string root_ = "/work";
};

enum class WorldKind { kPosix, kMemory };

inline std::unique_ptr<World> MakeWorld(WorldKind kind) {
  if (kind == WorldKind::kPosix) return std::make_unique<PosixWorld>();
  return std::make_unique<MemoryWorld>();
}

// Becomes the suffix of each parameterised test's name.
inline std::string WorldName(const ::testing::TestParamInfo<WorldKind>& info) {
  return info.param == WorldKind::kPosix ? "Posix" : "Memory";
}

// A test run against every platform: `world_` is made afresh for each.
class WorldTest : public ::testing::TestWithParam<WorldKind> {
 protected:
  // GetParam works in a parameterised fixture's constructor, so each test gets a new world and,
  // for POSIX, a new temporary directory.
  WorldTest() : world_(MakeWorld(GetParam())) {}

  bool on_disk() const { return GetParam() == WorldKind::kPosix; }

  // Destroyed with the fixture, which removes PosixWorld's directory through TempDir's destructor.
  std::unique_ptr<World> world_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_PLATFORM_WORLDS_H_
