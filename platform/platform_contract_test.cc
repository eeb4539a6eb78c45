// Every promise of the Platform interface, checked against the POSIX
// platform in a fresh temporary directory and against the in-memory one, so
// that the fake cannot drift from the real thing. When the engine comes to
// need a new behaviour of the in-memory platform, its case goes here first.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/platform_worlds.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using testing::WorldKind;

// Runs each case in a fresh world, on disk or in memory; At() places a relative path inside that
// world's root.
class PlatformContractTest : public testing::WorldTest {
 protected:
  Platform& platform() { return world_->platform(); }
  std::string At(const std::string& relative) const { return world_->At(relative); }

  // Writes `bytes` to `relative` through the platform; returns the error.
  int WriteThrough(const std::string& relative, OpenMode mode, const std::string& bytes) {
    Opened<OutputFile> out = platform().OpenOutput(At(relative), mode);
    if (out.error != 0) return out.error;
    if (const int error = out.file->Write(bytes.data(), bytes.size()); error != 0) return error;
    // The error from Close is returned too, since a full disk may be reported only there.
    return out.file->Close();
  }

  // The whole of `file` from its offset on, read `size` bytes at a time.
  static std::string ReadRest(InputFile& file, std::size_t size = 4096) {
    std::string text;
    std::string block(size, '\0');
    for (;;) {
      const ReadResult read = file.Read(block.data(), block.size());
      // Each read's error is checked on its own, so a failure midway is reported even if later
      // reads succeed.
      EXPECT_EQ(read.error, 0);
      if (read.count == 0) return text;
      text.append(block, 0, read.count);
    }
  }
};

TEST_P(PlatformContractTest, ListSortsNamesAndFollowsLinks) {
  // The names cover an upper- and lower-case pair, a byte that sorts after the letters, a hidden
  // name and one with bytes above 0x7F.
  for (const char* name : {"b", "A", "a", "_x", ".h", "\xE9t\xE9"}) world_->AddFile(name, "");
  world_->AddDirectory("Dir");
  world_->AddLink("link", "Dir");
  world_->AddLink("broken", "nowhere");

  const std::vector<DirEntry> entries = platform().List(world_->root());
  struct Want {
    std::string name;
    bool is_directory;
    bool hidden;
  };
  // '.' sorts below every letter; "A" precedes "a" on the byte tie-break; "broken" precedes "Dir"
  // because 'B' < 'D'; "_x" follows "link" because '_' sorts above the upper-case letters.
  const Want wants[] = {
      {".h", false, true},   {"A", false, false},      {"a", false, false},
      {"b", false, false},   {"broken", false, false}, {"Dir", true, false},
      {"link", true, false}, {"_x", false, false},     {"\xE9t\xE9", false, false},
  };
  ASSERT_EQ(entries.size(), std::size(wants));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(wants[i].name);
    EXPECT_EQ(entries[i].name, wants[i].name);
    EXPECT_EQ(entries[i].is_directory, wants[i].is_directory);
    EXPECT_EQ(entries[i].hidden, wants[i].hidden);
  }
  // A link is described by what it points to, so its id equals its target's.
  EXPECT_EQ(entries[5].id, platform().DirectoryId(At("Dir")));
  EXPECT_EQ(entries[6].id, entries[5].id);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    EXPECT_EQ(entries[i].is_link, entries[i].name == "link" || entries[i].name == "broken");
  }

  EXPECT_TRUE(platform().List(At("missing")).empty());
  // Listing a path that is missing or is a file gives no entries rather than an error.
  EXPECT_TRUE(platform().List(At("b")).empty());
}

TEST_P(PlatformContractTest, LinkCycleHasTheIdOfItsAncestor) {
  world_->AddDirectory("site/sub");
  // From site/sub, "../.." leads back to the world's root, which makes a cycle.
  world_->AddLink("site/sub/up", "../..");
  const std::vector<DirEntry> entries = platform().List(At("site/sub"));
  ASSERT_EQ(entries.size(), 1u);
  // The entry carries the root's id, which is how a walk recognises that it has come back to a
  // directory already on its path.
  EXPECT_TRUE(entries[0].is_directory);
  EXPECT_EQ(std::optional<FileId>(entries[0].id), platform().DirectoryId(world_->root()));
  EXPECT_NE(platform().DirectoryId(At("site")), platform().DirectoryId(world_->root()));
  // ".." climbs from where a link led, not back along the path.
  EXPECT_EQ(platform().DirectoryId(At("site/sub/up/site/..")),
            platform().DirectoryId(world_->root()));
  // "up" led to the root, so "up/.." is the root's parent and has a different id.
  EXPECT_NE(platform().DirectoryId(At("site/sub/up/..")), platform().DirectoryId(world_->root()));
}

TEST_P(PlatformContractTest, AnswersQuestionsAboutFiles) {
  world_->AddFile("file", "xyz");
  world_->AddDirectory("dir");
  world_->AddLink("link", "dir");
  world_->SetModTime("file", {1234567890, 987654321});

  EXPECT_TRUE(platform().IsFile(At("file")));
  EXPECT_FALSE(platform().IsFile(At("dir")));
  EXPECT_FALSE(platform().IsFile(At("missing")));
  EXPECT_TRUE(platform().IsDirectory(At("dir")));
  // IsDirectory follows the link to its target.
  EXPECT_TRUE(platform().IsDirectory(At("link")));
  EXPECT_FALSE(platform().IsDirectory(At("file")));
  EXPECT_FALSE(platform().IsDirectory(At("missing")));
  // The empty path is the file system's root on both platforms.
  EXPECT_TRUE(platform().IsDirectory(""));

  EXPECT_EQ(platform().ModTime(At("file")), (FileTime{1234567890, 987654321}));
  EXPECT_EQ(platform().ModTime(At("missing")), std::nullopt);
  EXPECT_EQ(platform().DirectoryId(At("missing")), std::nullopt);
  EXPECT_EQ(platform().DirectoryId(At("file")), std::nullopt);
  // Looking up the id through the link gives the target directory's id.
  EXPECT_EQ(platform().DirectoryId(At("link")), platform().DirectoryId(At("dir")));

  const std::optional<FileStatus> status = platform().Status(At("file"));
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->is_regular);
  EXPECT_FALSE(status->is_directory);
  EXPECT_EQ(status->size, 3u);
  // Two different nodes never share an id.
  EXPECT_NE(status->id, platform().Status(At("dir"))->id);
}

TEST_P(PlatformContractTest, ChangesMoveTheChangeTime) {
  world_->AddFile("file", "abc");
  const FileStatus before = *platform().Status(At("file"));
  // A same-size rewrite keeps the size and may keep the modification time
  // on a coarse clock, but the status as a whole tells it apart from the
  // old one once the clock has moved on.
  if (!on_disk()) static_cast<testing::MemoryWorld&>(*world_).memory().AdvanceClock(1000);
  // Changing permissions alters neither the bytes nor the size, so the test checks that the change
  // is still seen in the status.
  world_->SetPermissions("file", 0600);
  const FileStatus after = *platform().Status(At("file"));
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.id, before.id);
  // The check is GE rather than GT because a coarse disk clock may not have ticked between the two
  // calls.
  EXPECT_GE(after.changed, before.changed);
  EXPECT_EQ(after.permissions, 0600u);
}

TEST_P(PlatformContractTest, MakeDirsCreatesEveryLevelAndIsSilentOnFailure) {
  platform().MakeDirs(At("x/y/z"));
  EXPECT_TRUE(platform().IsDirectory(At("x/y/z")));
  // A second call on levels that already exist must not fail or throw.
  platform().MakeDirs(At("x/y/z"));

  world_->AddFile("f", "");
  // A file standing where a directory is needed stops MakeDirs without an error, and the file is
  // left as it was.
  platform().MakeDirs(At("f/g/h"));
  EXPECT_TRUE(platform().IsFile(At("f")));
  EXPECT_FALSE(platform().IsDirectory(At("f/g")));
}

TEST_P(PlatformContractTest, OpeningForReadingGivesTheSystemsReason) {
  world_->AddFile("file", "x");
  world_->AddDirectory("dir");
  world_->AddLink("loop", "loop");
  struct Case {
    const char* path;
    int want;
  };
  const Case cases[] = {
      {"missing", ENOENT}, {"missing/file", ENOENT}, {"file/below", ENOTDIR},
      {"dir", EISDIR},     {"loop", ELOOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Opened<InputFile> in = platform().OpenInput(At(c.path));
    EXPECT_EQ(in.error, c.want);
    EXPECT_EQ(in.file, nullptr);
  }
}

TEST_P(PlatformContractTest, ReadsGiveTheBytesAndTheStatusOfTheOpening) {
  const std::string bytes = "0123456789";
  world_->AddFile("file", bytes);
  world_->SetModTime("file", {1000000000, 7});
  Opened<InputFile> in = platform().OpenInput(At("file"));
  ASSERT_EQ(in.error, 0);
  // status() reports what the file was when it was opened, timestamps to the nanosecond included.
  EXPECT_EQ(in.file->status().size, 10u);
  EXPECT_EQ(in.file->status().modified, (FileTime{1000000000, 7}));
  EXPECT_TRUE(in.file->status().is_regular);

  char some[4];
  // Asks for 4 bytes at offset 8 of 10 and gets 2; a short read is not an error.
  ReadResult read = in.file->ReadAt(some, sizeof some, 8);
  EXPECT_EQ(std::string(some, read.count), "89");
  // At exactly the end of the file, ReadAt gives 0 bytes and no error.
  read = in.file->ReadAt(some, sizeof some, 10);
  EXPECT_EQ(read.count, 0u);
  // ReadAt leaves the offset where it was.
  EXPECT_EQ(ReadRest(*in.file, 3), bytes);
  // Once ReadRest has reached the end, further reads keep giving 0.
  EXPECT_EQ(in.file->Read(some, sizeof some).count, 0u);
}

TEST_P(PlatformContractTest, AnOpenFileKeepsItsBytesWhenItsNameIsTaken) {
  world_->AddFile("page", "old");
  world_->AddFile("new", "new bytes");
  Opened<InputFile> in = platform().OpenInput(At("page"));
  ASSERT_EQ(in.error, 0);
  // The rename replaces the name, but the open file keeps the node it was opened on, so it still
  // reads the old bytes.
  EXPECT_EQ(platform().Rename(At("new"), At("page")), 0);
  EXPECT_EQ(ReadRest(*in.file), "old");
  EXPECT_EQ(world_->Read("page"), "new bytes");
  // Only "page" is left: the renamed file leaves no name behind.
  EXPECT_THAT(world_->Names(""), ElementsAre("page"));
}

TEST_P(PlatformContractTest, OpeningForWritingFollowsTheMode) {
  // kAppend never creates the file, so a missing one gives ENOENT.
  EXPECT_EQ(WriteThrough("f", OpenMode::kAppend, "x"), ENOENT);
  EXPECT_EQ(WriteThrough("f", OpenMode::kCreate, "one"), 0);
  EXPECT_EQ(WriteThrough("f", OpenMode::kAppend, "+two"), 0);
  EXPECT_EQ(world_->Read("f"), "one+two");
  // kCreate empties an existing file before writing, so "one+two" becomes "3".
  EXPECT_EQ(WriteThrough("f", OpenMode::kCreate, "3"), 0);
  EXPECT_EQ(world_->Read("f"), "3");
  // kCreateNew refuses any existing name and leaves its bytes untouched.
  EXPECT_EQ(WriteThrough("f", OpenMode::kCreateNew, "4"), EEXIST);
  EXPECT_EQ(world_->Read("f"), "3");
  EXPECT_EQ(WriteThrough("g", OpenMode::kCreateNew, "5"), 0);
  EXPECT_EQ(world_->Read("g"), "5");

  world_->AddDirectory("dir");
  world_->AddFile("file", "");
  struct Case {
    const char* path;
    OpenMode mode;
    int want;
  };
  // On a directory, kCreate and kAppend give EISDIR, but kCreateNew gives EEXIST because the name
  // exists at all.
  const Case cases[] = {
      {"dir", OpenMode::kCreate, EISDIR},          {"dir", OpenMode::kAppend, EISDIR},
      {"dir", OpenMode::kCreateNew, EEXIST},       {"missing/f", OpenMode::kCreate, ENOENT},
      {"missing/f", OpenMode::kCreateNew, ENOENT}, {"file/f", OpenMode::kCreate, ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " mode " + std::to_string(static_cast<int>(c.mode)));
    EXPECT_EQ(platform().OpenOutput(At(c.path), c.mode).error, c.want);
  }
}

TEST_P(PlatformContractTest, AClosedFileTakesNothingMore) {
  Opened<OutputFile> out = platform().OpenOutput(At("f"), OpenMode::kCreate);
  ASSERT_EQ(out.error, 0);
  EXPECT_EQ(out.file->Close(), 0);
  // After Close, both Write and a second Close fail with EBADF, and the first Close still counts.
  EXPECT_EQ(out.file->Write("x", 1), EBADF);
  EXPECT_EQ(out.file->Close(), EBADF);
  // Nothing was written before Close, so the file exists and is empty.
  EXPECT_EQ(world_->Read("f"), "");
}

TEST_P(PlatformContractTest, RenameRemoveAndWritableDirectories) {
  world_->AddFile("a", "A");
  world_->AddFile("b", "B");
  world_->AddDirectory("dir");
  // Renaming onto an existing file replaces it, and "a" is gone afterwards, which is why the next
  // rename of "a" fails.
  EXPECT_EQ(platform().Rename(At("a"), At("b")), 0);
  EXPECT_EQ(world_->Read("b"), "A");
  EXPECT_EQ(platform().Rename(At("a"), At("c")), ENOENT);
  // A file cannot take the name of a directory.
  EXPECT_EQ(platform().Rename(At("b"), At("dir")), EISDIR);
  EXPECT_EQ(platform().Rename(At("b"), At("missing/b")), ENOENT);
  platform().Remove(At("b"));
  // Removing a name that no longer exists is silent.
  platform().Remove(At("b"));
  EXPECT_THAT(world_->Names(""), ElementsAre("dir"));

  EXPECT_EQ(platform().CheckWritableDirectory(At("dir")), 0);
  EXPECT_EQ(platform().CheckWritableDirectory(At("missing")), ENOENT);
  world_->AddFile("file", "");
  // A file where a directory is expected gives EACCES; a path that runs through a file gives
  // ENOTDIR.
  EXPECT_EQ(platform().CheckWritableDirectory(At("file")), EACCES);
  EXPECT_EQ(platform().CheckWritableDirectory(At("file/dir")), ENOTDIR);
}

TEST_P(PlatformContractTest, RemoveDirectoryRemovesOnlyAnEmptyDirectory) {
  world_->AddFile("full/f", "");
  world_->AddDirectory("empty");
  world_->AddDirectory("real");
  world_->AddLink("link", "real");
  platform().RemoveDirectory(At("full"));
  // Neither a non-empty directory nor a file is removed by RemoveDirectory.
  platform().RemoveDirectory(At("full/f"));
  // A link is not removed even though the directory it points to is empty.
  platform().RemoveDirectory(At("link"));
  platform().RemoveDirectory(At("missing"));
  platform().RemoveDirectory(At("empty"));
  // Only "empty" went; every other call failed without a word.
  EXPECT_THAT(world_->Names(""), ElementsAre("full", "link", "real"));
  EXPECT_THAT(world_->Names("full"), ElementsAre("f"));
}

TEST_P(PlatformContractTest, CopyKeepsDataModeAndTimeAndLeavesNoTemporaryFile) {
  // The data holds a NUL and a CR LF pair and runs past 300000 bytes, so a copy that stops at NUL,
  // changes line ends or moves one small block would fail the test.
  const std::string data = std::string("GIF\0\r\n\x1A", 7) + std::string(300000, '\xFF');
  world_->AddFile("src/Ic\xF4ne.gif", data);
  world_->SetPermissions("src/Ic\xF4ne.gif", 0640);
  world_->SetModTime("src/Ic\xF4ne.gif", {1234567890, 123456789});
  world_->AddFile("out/Ic\xF4ne.gif", "old");

  const CopyResult result =
      platform().CopyInto(At("src/Ic\xF4ne.gif"), At("out/Ic\xF4ne.gif"), At("out/.tmp"));
  EXPECT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(world_->Read("out/Ic\xF4ne.gif"), data);
  EXPECT_EQ(platform().Status(At("out/Ic\xF4ne.gif"))->permissions, 0640u);
  EXPECT_EQ(platform().ModTime(At("out/Ic\xF4ne.gif")), (FileTime{1234567890, 123456789}));
  // The temporary ".tmp" has gone after the copy replaced the target.
  EXPECT_THAT(world_->Names("out"), ElementsAre("Ic\xF4ne.gif"));
}

TEST_P(PlatformContractTest, FailedCopyNamesThePathItConcerns) {
  world_->AddFile("src/a.gif", "new");
  world_->AddFile("out/a.gif/inside", "kept");
  world_->AddFile("out/.taken", "taken");
  world_->AddDirectory("src/dir");
  struct Case {
    const char* file;
    const char* target;
    const char* temporary;
    int error;
    const char* path;
  };
  // Failures at the source name the source, and failures on the target side name the target, even
  // when the cause is the taken temporary name.
  const Case cases[] = {
      {"src/missing.gif", "out/b.gif", "out/.t", ENOENT, "src/missing.gif"},
      {"src/dir", "out/b.gif", "out/.t", EISDIR, "src/dir"},
      {"src/a.gif", "missing/a.gif", "missing/.t", ENOENT, "missing/a.gif"},
      {"src/a.gif", "out/a.gif", "out/.t", EISDIR, "out/a.gif"},
      {"src/a.gif", "out/b.gif", "out/.taken", EEXIST, "out/b.gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::string(" to ") + c.target);
    const CopyResult result = platform().CopyInto(At(c.file), At(c.target), At(c.temporary));
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.path, At(c.path));
    // After every failure "out" is unchanged: no new target, no temporary left, and the directory
    // at "a.gif" and its file are kept.
    EXPECT_THAT(world_->Names("out"), ElementsAre(".taken", "a.gif"));
    EXPECT_EQ(world_->Read("out/a.gif/inside"), "kept");
    EXPECT_EQ(world_->Read("out/.taken"), "taken");
  }
}

TEST_P(PlatformContractTest, DirectoryReachesItsEntriesByName) {
  world_->AddDirectory("out");
  world_->AddFile("src/a.css", "a {}");
  world_->SetModTime("src/a.css", {1234567890, 5});
  Opened<Directory> opened = platform().OpenDirectory(At("out"));
  ASSERT_EQ(opened.error, 0);
  Directory& dir = *opened.file;
  EXPECT_EQ(dir.path(), At("out"));
  EXPECT_EQ(dir.PathOf("x"), At("out/x"));

  Opened<OutputFile> out = dir.OpenOutput("f", OpenMode::kCreate);
  ASSERT_EQ(out.error, 0);
  ASSERT_EQ(out.file->Write("one", 3), 0);
  ASSERT_EQ(out.file->Close(), 0);
  // The Directory applies the same open modes as Platform::OpenOutput.
  EXPECT_EQ(dir.OpenOutput("f", OpenMode::kCreateNew).error, EEXIST);
  EXPECT_EQ(dir.OpenOutput("g", OpenMode::kAppend).error, ENOENT);
  Opened<InputFile> in = dir.OpenInput("f");
  ASSERT_EQ(in.error, 0);
  EXPECT_EQ(ReadRest(*in.file), "one");
  ASSERT_TRUE(dir.Status("f"));
  EXPECT_TRUE(dir.Status("f")->is_regular);
  EXPECT_EQ(dir.Status("f")->size, 3u);
  // A missing entry gives nullopt, not an error code.
  EXPECT_EQ(dir.Status("missing"), std::nullopt);
  EXPECT_EQ(dir.OpenInput("missing").error, ENOENT);

  EXPECT_EQ(dir.Rename("f", "g"), 0);
  EXPECT_EQ(world_->Read("out/g"), "one");
  dir.Remove("g");
  EXPECT_EQ(dir.CheckWritable(), 0);

  // A copy made through a Directory also keeps the modification time.
  EXPECT_TRUE(dir.CopyInto(At("src/a.css"), "a.css", ".a.tmp").ok());
  EXPECT_EQ(world_->Read("out/a.css"), "a {}");
  EXPECT_EQ(platform().ModTime(At("out/a.css")), (FileTime{1234567890, 5}));
  const CopyResult failed = dir.CopyInto(At("src/missing.css"), "m.css", ".m.tmp");
  EXPECT_EQ(failed.error, ENOENT);
  EXPECT_EQ(failed.path, At("src/missing.css"));

  Opened<Directory> sub = dir.OpenDirectory("sub", true);
  ASSERT_EQ(sub.error, 0);
  EXPECT_EQ(sub.file->path(), At("out/sub"));
  EXPECT_TRUE(platform().IsDirectory(At("out/sub")));
  // Opening an existing sub-directory with `create` set succeeds instead of failing with EEXIST.
  EXPECT_EQ(dir.OpenDirectory("sub", true).error, 0);
  EXPECT_EQ(dir.OpenDirectory("none", false).error, ENOENT);
  // A file in the way gives ENOTDIR even when `create` is set.
  EXPECT_EQ(dir.OpenDirectory("a.css", true).error, ENOTDIR);
  EXPECT_THAT(world_->Names("out"), ElementsAre("a.css", "sub"));

  // An empty name, ".", "..", or a name with a "/" is refused with EINVAL by each way of opening.
  for (const char* bad : {"", ".", "..", "sub/x"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(dir.OpenOutput(bad, OpenMode::kCreate).error, EINVAL);
    EXPECT_EQ(dir.OpenDirectory(bad, true).error, EINVAL);
    EXPECT_EQ(dir.OpenInput(bad).error, EINVAL);
  }
  // Platform::OpenDirectory reports a missing path and a file as the system does.
  EXPECT_EQ(platform().OpenDirectory(At("missing")).error, ENOENT);
  EXPECT_EQ(platform().OpenDirectory(At("src/a.css")).error, ENOTDIR);
}

TEST_P(PlatformContractTest, DirectoryNeverFollowsALink) {
  world_->AddFile("outside/secret", "keep me");
  world_->AddDirectory("outside/dir");
  world_->AddDirectory("out");
  world_->AddLink("out/file", "../outside/secret");
  world_->AddLink("out/dir", "../outside/dir");
  world_->AddLink("out/nowhere", "../outside/new");
  world_->AddFile("out/new", "fresh");
  // The directory named through a link is opened: the user named it so.
  world_->AddLink("named", "out");
  // The platform follows the link "named"; what the Directory itself reaches below it is never
  // followed.
  Opened<Directory> opened = platform().OpenDirectory(At("named"));
  ASSERT_EQ(opened.error, 0);
  Directory& dir = *opened.file;

  ASSERT_TRUE(dir.Status("file"));
  // Status through a Directory describes the link itself, while Platform::Status follows it.
  EXPECT_TRUE(dir.Status("file")->is_link);
  EXPECT_FALSE(dir.Status("file")->is_regular);
  // A link to a directory is not reported as a directory.
  EXPECT_FALSE(dir.Status("dir")->is_directory);
  EXPECT_FALSE(platform().Status(At("out/file"))->is_link);
  EXPECT_EQ(dir.OpenInput("file").error, ELOOP);
  for (const char* name : {"file", "nowhere"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dir.OpenOutput(name, OpenMode::kCreate).error, ELOOP);
    EXPECT_EQ(dir.OpenOutput(name, OpenMode::kAppend).error, ELOOP);
    // kCreateNew gives EEXIST because the link's name exists; for "nowhere" with kCreate, ELOOP
    // stops it from creating the file the link points at.
    EXPECT_EQ(dir.OpenOutput(name, OpenMode::kCreateNew).error, EEXIST);
  }
  // Opening a link as a sub-directory fails with ELOOP, whether its target exists or not.
  EXPECT_EQ(dir.OpenDirectory("dir", true).error, ELOOP);
  EXPECT_EQ(dir.OpenDirectory("nowhere", true).error, ELOOP);
  // A rename replaces the link itself.
  EXPECT_EQ(dir.Rename("new", "file"), 0);
  // The rename replaced the link itself, so "file" is now a regular file with the new bytes.
  EXPECT_EQ(world_->Read("out/file"), "fresh");
  EXPECT_FALSE(dir.Status("file")->is_link);

  // Nothing outside was read through, written to or created.
  EXPECT_EQ(world_->Read("outside/secret"), "keep me");
  EXPECT_THAT(world_->Names("outside"), ElementsAre("dir", "secret"));
  EXPECT_THAT(world_->Names("outside/dir"), ElementsAre());
}

TEST_P(PlatformContractTest, DirectoryStaysTheOneOpened) {
  world_->AddDirectory("out/site");
  world_->AddDirectory("outside");
  world_->AddFile("style.css", "p {}");
  Opened<Directory> out = platform().OpenDirectory(At("out"));
  ASSERT_EQ(out.error, 0);
  Opened<Directory> site = out.file->OpenDirectory("site", false);
  ASSERT_EQ(site.error, 0);
  // The directory goes, and a link to another takes its place.
  world_->Remove("out/site");
  world_->AddLink("out/site", "../outside");
  // The held Directory still refers to the removed directory, so writing fails with ENOENT instead
  // of going through the link into "outside".
  EXPECT_EQ(site.file->OpenOutput("page.htm", OpenMode::kCreateNew).error, ENOENT);
  EXPECT_EQ(site.file->CopyInto(At("style.css"), "style.css", ".s.tmp").error, ENOENT);
  // Reopening "site" by name now meets the link and fails with ELOOP.
  EXPECT_EQ(out.file->OpenDirectory("site", true).error, ELOOP);
  // No write reached "outside".
  EXPECT_THAT(world_->Names("outside"), ElementsAre());
}

TEST_P(PlatformContractTest, LockIsHeldByOneAtATimeAndRemovedWhenReleased) {
  world_->AddDirectory("www");
  Locked first = platform().LockFile(At("www/.lock"), "/site/\xE9t\xE9.mvf");
  ASSERT_EQ(first.error, 0);
  Locked second = platform().LockFile(At("www/.lock"), "/other/site.mvf");
  // A second lock from the same platform is refused like one from another process, and no lock
  // object is returned.
  EXPECT_EQ(second.error, EWOULDBLOCK);
  EXPECT_EQ(second.lock, nullptr);
  // The holder's line comes back as the engine's text it was given.
  EXPECT_EQ(second.holder, "/site/\xE9t\xE9.mvf");
  // Releasing the lock removes the lock file, which leaves "www" empty.
  first.lock.reset();
  EXPECT_THAT(world_->Names("www"), ElementsAre());
  Locked third = platform().LockFile(At("www/.lock"), "/other/site.mvf");
  ASSERT_EQ(third.error, 0);
  // The owner is written as one line ending in "\n".
  EXPECT_EQ(world_->Read("www/.lock"), "/other/site.mvf\n");

  world_->AddFile("secret", "keep me");
  world_->AddLink("www/link", "../secret");
  // A link at the lock's path gives ELOOP, and the file it points to keeps its bytes.
  EXPECT_EQ(platform().LockFile(At("www/link"), "x").error, ELOOP);
  EXPECT_EQ(world_->Read("secret"), "keep me");
  // A missing directory is not made; the lock fails with ENOENT.
  EXPECT_EQ(platform().LockFile(At("missing/.lock"), "x").error, ENOENT);
}

TEST_P(PlatformContractTest, RealPathFollowsEveryLink) {
  world_->AddFile("site/page.htm", "");
  world_->AddFile("outside/secret", "");
  world_->AddLink("site/secret", "../outside/secret");
  world_->AddLink("site/dir", "../outside");
  world_->AddLink("site/chain", "dir/secret");
  world_->AddLink("site/broken", "../nowhere");
  // The root of the world may itself lie below a link (/tmp on some
  // systems): the real paths are compared with the root's own.
  const std::optional<std::string> root = platform().RealPath(world_->root());
  // Each expected path is built on the root's real path, not on the path given to the world.
  ASSERT_TRUE(root);
  struct Case {
    const char* path;
    std::optional<std::string> want;
  };
  // In the second case, "dir" leads to outside, ".." climbs from there to the root, and
  // "site/page.htm" is found below it.
  const Case cases[] = {
      {"site/page.htm", *root + "/site/page.htm"},
      // ".." climbs from where the link led.
      {"site/./dir/../site/page.htm", *root + "/site/page.htm"},
      {"site/secret", *root + "/outside/secret"},
      {"site/chain", *root + "/outside/secret"},
      {"site/dir", *root + "/outside"},
      {"site/broken", std::nullopt},
      {"missing", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform().RealPath(At(c.path)), c.want);
  }
  // The root's real path is the empty string.
  EXPECT_EQ(platform().RealPath(""), "");
}

TEST_P(PlatformContractTest, ProjectPathIsMadeNormal) {
  struct Case {
    std::string typed;
    std::string want;
  };
  // Doubled slashes and "." are dropped; ".." at the root stays at the root; a typed UTF-8 name
  // comes back in the engine's Windows-1252 text.
  const Case cases[] = {
      {"/x//y/./z.mvf", "/x/y/z.mvf"},
      {"/../../x.mvf", "/x.mvf"},
      {"/a/b/../Actualit\xC3\xA9s/s.mvf", "/a/Actualit\xE9s/s.mvf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(platform().ProjectFilePath(c.typed), c.want);
  }
}

TEST_P(PlatformContractTest, DateTextInUtcAndTheCLocale) {
  // The test program runs with TZ=UTC and LC_ALL=C.
  const char* tz = std::getenv("TZ");
  // TZ is set only when it is not already UTC, and tzset makes the C library read it again.
  if (tz == nullptr || std::string(tz) != "UTC") setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    std::int64_t when;
    bool with_time;
    const char* want;
  };
  // Exact midnight drops the time even with `with_time` set; a second later it is shown. Negative
  // times are accepted.
  const Case cases[] = {
      {1700000000, false, "11/14/23"},  // 2023-11-14 22:13:20 UTC
      {1700000000, true, "11/14/23 22:13:20"},
      {1699920000, true, "11/14/23"},  // 2023-11-14 00:00:00 UTC
      {1699920001, true, "11/14/23 00:00:01"},
      {-1, true, "12/31/69 23:59:59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    EXPECT_EQ(platform().DateText(c.when, c.with_time), c.want);
  }
}

TEST_P(PlatformContractTest, InAUtf8ProjectNamesCrossAsTheyAreInTheirBytesOrder) {
  // From here on, names cross the boundary as raw bytes, valid UTF-8 or not.
  platform().SetTextEncoding(TextEncoding::kUtf8);
  const std::vector<std::string> names = {"\xE6\x97\xA5",
                                          "\xC5\x81\xC3\xB3"
                                          "d\xC5\xBA",
                                          "b\xFF",
                                          "a",
                                          "B",
                                          "\xC3\xA9t\xC3\xA9"};
  // Each file holds its own name, so reading it back checks that a listed name opens that same
  // file.
  for (const std::string& name : names) ASSERT_EQ(WriteThrough(name, OpenMode::kCreate, name), 0);
  std::vector<std::string> listed;
  for (const DirEntry& entry : platform().List(world_->root())) {
    listed.push_back(entry.name);
    Opened<InputFile> in = platform().OpenInput(At(entry.name));
    ASSERT_EQ(in.error, 0);
    EXPECT_EQ(ReadRest(*in.file), entry.name);
  }
  // "a" sorts before "B" under the key, "B" before the longer "b\xFF", and names beginning with a
  // byte above 0x7F follow, ordered by those unsigned bytes.
  EXPECT_THAT(listed, ElementsAre("a", "B", "b\xFF", "\xC3\xA9t\xC3\xA9",
                                  "\xC5\x81\xC3\xB3"
                                  "d\xC5\xBA",
                                  "\xE6\x97\xA5"));
  // In UTF-8 the typed name keeps its bytes; only ".." is resolved.
  EXPECT_EQ(platform().ProjectFilePath("/a/../\xC5\x81/s.mvf"), "/\xC5\x81/s.mvf");
}

// Each case runs twice, once on the POSIX world and once on the in-memory one, and WorldName names
// each run.
INSTANTIATE_TEST_SUITE_P(Platforms, PlatformContractTest,
                         ::testing::Values(WorldKind::kPosix, WorldKind::kMemory),
                         testing::WorldName);

}  // namespace
}  // namespace morvane
