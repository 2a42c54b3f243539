/*
 * Checks WriteFiles and Fingerprints. Each FileWrite carries a target path, a callback that writes
 * to the path it is given, a weight and an optional fingerprint function. With a FileTransaction,
 * the writes are only staged, and no target is replaced until commit() runs. When a write fails,
 * the transaction refuses to commit and records the first failing target in list order with its
 * errno text. Without a transaction the targets are written directly, and most cases are repeated
 * over several thread counts to show that the results do not depend on them.
 */
#include "props/file_writes.h"

#include "props/file_transaction.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "../file_test_support.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path)
{
    // Reads through the shared test helper, so each check compares the whole file contents as one
    // string.
    return file_test::ReadFile(path);
}

// "prefix" followed by the number (built by appending: GCC 12 warns
// wrongly about literal + std::string here).
std::string numbered(const char* prefix, int number)
{
    std::string text(prefix);
    text.append(std::to_string(number));
    return text;
}

struct Folder : file_test::ScratchFolder {
    Folder() : ScratchFolder("glebora-writes") {}
};

// A write of text, or a failure with errorNumber.
FileWrite textWrite(const std::string& target, const std::string& text, uint64_t weight, int errorNumber = 0)
{
    // The writer ignores the target and writes to whatever path it is handed, which is how a
    // staged path can differ from the target. On failure it sets errno before returning false,
    // because the recorded failure reason comes from errno. The fingerprint is left empty.
    return {target,
            [text, errorNumber](const std::string& path) {
                if (errorNumber) {
                    errno = errorNumber;
                    return false;
                }
                std::ofstream(path, std::ios::binary) << text;
                return true;
            },
            weight,
            {}};
}

TEST(FileWrites, EveryFileIsStagedAndCommittedWithProgressToTheEnd)
{
    Folder folder;
    // Each round starts from an empty folder. The text depends on the thread count, so a round
    // passes only with its own output; for example, f2 holds "text 8" with four threads.
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        fs::remove_all(folder.path);
        fs::create_directories(folder.path);
        std::vector<FileWrite> files;
        for (int i = 0; i < 9; ++i)
            files.push_back(textWrite(folder.file(numbered("f", i)), numbered("text ", i * threads),
                                      static_cast<uint64_t>(1 + i % 3)));
        FileTransaction transaction(folder.file("group.commit"));
        std::vector<double> progress;
        // The callback is called once per file with the fraction done, so nine files give nine
        // values that never go down and end at exactly 1.0.
        ASSERT_TRUE(WriteFiles(files, &transaction, threads, [&](double done) { progress.push_back(done); }));
        EXPECT_FALSE(fs::exists(folder.file("f0"))) << "nothing replaces a target before the commit";
        ASSERT_TRUE(transaction.commit());
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(readFile(folder.file(numbered("f", i))), numbered("text ", i * threads));
        ASSERT_EQ(progress.size(), files.size());
        for (size_t i = 1; i < progress.size(); ++i)
            EXPECT_LE(progress[i - 1], progress[i]);
        EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    }
}

// The heavier failure runs first, but the user hears about the first file
// in the list, as when the files were written one after another.
TEST(FileWrites, TheFirstFailureInListOrderIsRecordedAndNothingChanges)
{
    Folder folder;
    // b already exists so the test can show that a failed group leaves the old contents in place.
    std::ofstream(folder.file("b"), std::ios::binary) << "old b";
    const std::vector<FileWrite> files = {
        textWrite(folder.file("a"), "a", 1),
        textWrite(folder.file("b"), "b", 1, ENOSPC),
        textWrite(folder.file("c"), "c", 1),
        textWrite(folder.file("d"), "d", 100, EACCES),
    };
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        FileTransaction transaction(folder.file("group.commit"));
        EXPECT_FALSE(WriteFiles(files, &transaction, threads));
        // d also fails, with EACCES and a weight of 100, yet b is the one recorded because it
        // comes first in the list.
        EXPECT_EQ(transaction.failedTarget(), folder.file("b"));
        EXPECT_EQ(transaction.failedReason(), std::strerror(ENOSPC));
        EXPECT_FALSE(transaction.commit());
        EXPECT_EQ(readFile(folder.file("b")), "old b");
        EXPECT_FALSE(fs::exists(folder.file("a")));
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path))
            ++count;
        // Only the old b may be left: no staged copy and no commit file remain after the failure.
        EXPECT_EQ(count, 1u) << "the staged files were removed";
    }
}

TEST(FileWrites, WithoutATransactionTheTargetsAreWrittenDirectly)
{
    Folder folder;
    // With nullptr the writers get the target paths themselves, so the files are readable without
    // a commit, and a failing writer makes the call return false.
    EXPECT_TRUE(WriteFiles({textWrite(folder.file("x"), "x", 1), textWrite(folder.file("y"), "y", 2)}, nullptr, 2));
    EXPECT_EQ(readFile(folder.file("x")), "x");
    EXPECT_EQ(readFile(folder.file("y")), "y");
    EXPECT_FALSE(WriteFiles({textWrite(folder.file("z"), "z", 1, EIO)}, nullptr, 2));
}

} // namespace

// Fingerprints run on any number of threads and give each write its own
// hash in list order, 0 where a write has none.
TEST(FileWrites, FingerprintsComeInListOrderOnAnyThreads)
{
    std::vector<FileWrite> files;
    for (uint64_t i = 0; i < 9; ++i) {
        // The writer is left empty because Fingerprints only calls the fingerprint functions.
        // Writes 1, 4 and 7 get none and must come back as 0; the rest give 1000 + i, for example
        // 1005 for i = 5.
        FileWrite file{std::string(1, static_cast<char>('a' + i)), {}, 1, {}};
        if (i % 3 != 1) file.fingerprint = [i] { return 1000 + i; };
        files.push_back(std::move(file));
    }
    for (int threads : {1, 2, 4}) {
        const std::vector<uint64_t> prints = Fingerprints(files, threads);
        ASSERT_EQ(prints.size(), files.size());
        for (uint64_t i = 0; i < prints.size(); ++i)
            EXPECT_EQ(prints[i], i % 3 == 1 ? 0u : 1000 + i) << "threads " << threads << " write " << i;
    }
}
