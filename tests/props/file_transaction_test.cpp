/*
 * Tests FileTransaction and its recovery helpers. stage hands out a temporary path beside each
 * target; the caller writes there, and commit renames every staged file over its target or leaves
 * all targets as they were. A writer's reported failure, a staged file never written, or a target
 * the rename cannot replace all make commit fail, naming the failed target and leaving no
 * temporaries. Destruction without commit rolls back. RecoverInterruptedCommit finishes or undoes
 * a commit from its record, and RemoveAbandonedTemporaries deletes temporaries of ended processes.
 */
#include "props/file_transaction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "../file_test_support.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path)
{
    return file_test::ReadFile(path);
}

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// fileCount counts every entry directly in the folder, folders included, so any leftover temporary
// or record changes the count.
struct TempFolder : file_test::ScratchFolder {
    TempFolder() : ScratchFolder("glebora-tx") {}
    size_t fileCount() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(path), fs::directory_iterator()));
    }
};

} // namespace

TEST(FileTransaction, CommitReplacesEveryFile)
{
    TempFolder dir;
    writeFile(dir.path / "a.map", "old");
    {
        FileTransaction tx;
        // Writes go to the staged temporary path, never to the target itself.
        writeFile(tx.stage((dir.path / "a.map").string()), "new map");
        writeFile(tx.stage((dir.path / "a.png").string()), "new png");
        EXPECT_TRUE(tx.commit());
    }
    EXPECT_EQ(readFile(dir.path / "a.map"), "new map");
    EXPECT_EQ(readFile(dir.path / "a.png"), "new png");
    // Only the two targets remain: no temporary and no commit record survive a commit.
    EXPECT_EQ(dir.fileCount(), 2u);
}

TEST(FileTransaction, AnyFailureKeepsOldFilesAndLeavesNoTemporaries)
{
    TempFolder dir;
    writeFile(dir.path / "a.map", "old map");
    writeFile(dir.path / "a.png", "old png");
    // A folder where a.png's sibling a_c.png should go, so a file cannot be renamed onto it; it is
    // used after the loop.
    fs::create_directories(dir.path / "a_c.png"); // a folder where a picture should go

    // Two ways a staged file can be bad: the writer calls fail, or the staged path is never
    // created. Both must name a.png as the failed target.
    struct Case {
        const char* name;
        bool reportFailure;
        bool skipWriting;
        const char* expectFailed;
    } cases[] = {
        {"writer reported failure", true, false, "a.png"},
        {"staged file never written", false, true, "a.png"},
    };
    for (const Case& c : cases) {
        FileTransaction tx;
        writeFile(tx.stage((dir.path / "a.map").string()), "new map");
        std::string png = (dir.path / "a.png").string();
        std::string staged = tx.stage(png);
        if (!c.skipWriting) writeFile(staged, "new png");
        if (c.reportFailure) tx.fail(png);
        EXPECT_FALSE(tx.commit()) << c.name;
        EXPECT_EQ(fs::path(tx.failedTarget()).filename(), c.expectFailed) << c.name;
        EXPECT_EQ(readFile(dir.path / "a.map"), "old map") << c.name;
        EXPECT_EQ(readFile(dir.path / "a.png"), "old png") << c.name;
        // Three entries: a.map, a.png and the a_c.png folder, so no temporary is left behind.
        EXPECT_EQ(dir.fileCount(), 3u) << c.name;
    }

    FileTransaction tx;
    writeFile(tx.stage((dir.path / "a.map").string()), "new map");
    // The map is staged first and the second target is the folder, so commit fails at a_c.png;
    // a.map must still read "old map" afterwards.
    writeFile(tx.stage((dir.path / "a_c.png").string()), "colour");
    EXPECT_FALSE(tx.commit());
    EXPECT_EQ(fs::path(tx.failedTarget()).filename(), "a_c.png");
    EXPECT_EQ(readFile(dir.path / "a.map"), "old map");
    EXPECT_EQ(dir.fileCount(), 3u);
}

TEST(FileTransaction, DestructionWithoutCommitRollsBack)
{
    TempFolder dir;
    {
        FileTransaction tx;
        writeFile(tx.stage((dir.path / "b.map").string()), "x");
    }
    // No b.map and no temporary: the destructor removed the staged file.
    EXPECT_EQ(dir.fileCount(), 0u);
}

TEST(FileTransaction, TemporaryNamesKeepFolderAndExtension)
{
    FileTransaction tx;
    // A name with several dots still keeps its folder and last extension. Staging the same target
    // twice returns the same path, and rollback discards it unwritten.
    fs::path staged = tx.stage("/maps/island.v2_c3.png");
    EXPECT_EQ(staged.parent_path(), "/maps");
    EXPECT_EQ(staged.extension(), ".png");
    EXPECT_NE(staged, "/maps/island.v2_c3.png");
    EXPECT_EQ(tx.stage("/maps/island.v2_c3.png"), staged.string());
    tx.rollback();
}

TEST(FileTransaction, CommitRecordIsRolledForward)
{
    TempFolder dir;
    // The record is the map's name plus ".commit". Each line holds a temporary, a tab and its
    // target, and an "end" line marks it committed.
    const std::string journal = (dir.path / "a.map.commit").string();
    writeFile(dir.path / "a.map", "old map");
    writeFile(dir.path / "a.png", "old png");
    struct Case {
        const char* name;
        const char* record; // with @ for the folder
        const char* expectMap;
        const char* expectPng;
    } cases[] = {
        // The process died after renaming the picture but before the map.
        {"half renamed", "glebora commit record\n@/a.t.png\t@/a.png\n@/a.t.map\t@/a.map\nend\n", "new map", "new png"},
        // A record without its end line was never committed: rolled back.
        {"incomplete", "glebora commit record\n@/a.t.png\t@/a.png\n@/a.t.map\t@/a.map\n", "old map", "old png"},
        // Every rename was done and flushed, only the record's removal was
        // lost: nothing is renamed again.
        {"completed", "glebora commit record\n@/a.t.png\t@/a.png\n@/a.t.map\t@/a.map\nend\n", "new map", "new png"},
    };
    // Each case lays out the files as an interrupted commit would leave them. Half renamed: a.png
    // is already new and a.t.map is pending. Incomplete: both targets are old and the record has
    // no end, so a.t.map is removed. Completed: a.t.map is already renamed. a.t.png never exists,
    // and recovery must accept that. Each case ends with exactly two files.
    for (const Case& c : cases) {
        writeFile(dir.path / "a.map", "old map");
        writeFile(dir.path / "a.png", "new png");
        if (std::string(c.name) == "incomplete") writeFile(dir.path / "a.png", "old png");
        writeFile(dir.path / "a.t.map", "new map");
        if (std::string(c.name) == "completed") fs::rename(dir.path / "a.t.map", dir.path / "a.map");
        std::string record = c.record;
        // Replaces every @ with the folder path before the record is written.
        for (size_t at = record.find('@'); at != std::string::npos; at = record.find('@'))
            record.replace(at, 1, dir.path.string());
        writeFile(journal, record);
        std::string message;
        EXPECT_TRUE(RecoverInterruptedCommit(journal, &message)) << c.name << message;
        EXPECT_EQ(readFile(dir.path / "a.map"), c.expectMap) << c.name;
        EXPECT_EQ(readFile(dir.path / "a.png"), c.expectPng) << c.name;
        EXPECT_EQ(dir.fileCount(), 2u) << c.name;
    }
    // After the loop the record is gone (the file count of 2 shows it), so this call finds nothing
    // and returns true.
    EXPECT_TRUE(RecoverInterruptedCommit(journal)); // no record: nothing to do
}

TEST(FileTransaction, OnlyTemporariesOfEndedProcessesAreRemoved)
{
    TempFolder dir;
    // A child that exits at once leaves a process id known to be ended; the test's own id marks a
    // live process.
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    const std::string alive = std::to_string(getpid());
    // Removed: known stems followed by ".saving-" and the dead id, with or without an extension.
    // Kept: the live id, an unknown stem, a name without a process id, an id followed by more
    // characters, and n's temporary that n.map.commit still lists.
    const char* removed[] = {"m.saving-@.png", "m.saving-@.map", "m_c3.saving-@.png", "m.map.commit.saving-@"};
    const char* kept[] = {"m.saving-#.png", "m12.saving-@.png", "other.saving-@.png",
                          "m_c.png",        "m.saving-@x.png",  "n.saving-@.png"};
    auto name = [&](std::string text) {
        size_t at = text.find('@');
        if (at != std::string::npos) text.replace(at, 1, dead);
        at = text.find('#');
        if (at != std::string::npos) text.replace(at, 1, alive);
        return text;
    };
    for (const char* file : removed)
        writeFile(dir.path / name(file), "x");
    for (const char* file : kept)
        writeFile(dir.path / name(file), "x");
    // A temporary another map's unfinished record still needs stays too.
    writeFile(dir.path / "n.map.commit", "glebora commit record\n" + (dir.path / name("n.saving-@.png")).string() +
                                             "\t" + (dir.path / "n.png").string() + "\nend\n");
    // m_c3's temporary is removed under the stem m_c marked true, while m12's is kept under m
    // marked false.
    const std::vector<TemporaryStem> stems = {{"m", false}, {"m_c", true}, {"m.map.commit", false}, {"n", false}};
    // Returns how many files it removed: the four in the removed list.
    EXPECT_EQ(RemoveAbandonedTemporaries(dir.path.string(), stems), 4);
    for (const char* file : removed)
        EXPECT_FALSE(fs::exists(dir.path / name(file))) << file;
    for (const char* file : kept)
        EXPECT_TRUE(fs::exists(dir.path / name(file))) << file;
}

TEST(FileTransaction, ReplacedFileKeepsItsPermissionsAndFailuresKeepTheReason)
{
    TempFolder dir;
    const fs::path target = dir.path / "a.map";
    writeFile(target, "old");
    // Owner read and write plus group read (0640), which must survive the rename.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        FileTransaction tx;
        writeFile(tx.stage(target.string()), "new");
        ASSERT_TRUE(tx.commit());
    }
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    FileTransaction tx;
    tx.stage(target.string());
    // Records ENOSPC for the target; failedReason is expected to give the system's standard
    // message for that error.
    tx.fail(target.string(), ENOSPC);
    EXPECT_FALSE(tx.commit());
    EXPECT_EQ(tx.failedReason(), "No space left on device");
}
