/*
 * Tests FileLock across two processes. A forked child takes the write lock on a map path, reports
 * success through a pipe and holds the lock for about 600 ms before exiting. The parent's 100 ms
 * attempt fails with the in-use message, a 5000 ms attempt succeeds once the child is gone, and a
 * second lock taken in the same process nests instead of blocking.
 */
#include "props/file_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(FileLock, ASecondProcessWaitsThenGivesUpWithAMessage)
{
    const fs::path folder = fs::temp_directory_path() / ("glebora-lock-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string map = (folder / "m.map").string();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        FileLock held;
        bool locked = held.lock(map, FileLock::Purpose::Write);
        char byte = locked ? 1 : 0;
        (void)!write(ready[1], &byte, 1);
        // Keeps the lock well past the parent's 100 ms attempt, so that attempt cannot succeed.
        usleep(600 * 1000);
        _exit(0);
    }
    char byte = 0;
    // Blocks until the child reports, so the parent only tries after the lock is held.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);

    FileLock lock;
    std::string message;
    EXPECT_FALSE(lock.lock(map, FileLock::Purpose::Write, &message, 100));
    EXPECT_EQ(message, "The map " + map +
                           " is in use by another Glebora (it is being saved or edited); try again when it has "
                           "finished. Nothing was changed.");
    // Waiting long enough gets it once the other process is done.
    EXPECT_TRUE(lock.lock(map, FileLock::Purpose::Write, &message, 5000));
    // Within one process the lock nests instead of waiting for itself.
    FileLock nested;
    EXPECT_TRUE(nested.lock(map, FileLock::Purpose::Write, &message, 0));
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    lock.unlock();
    nested.unlock();
    fs::remove_all(folder);
}
