/*
 * Keeps one flock per lock file for the whole process. A process-wide table is keyed by lock-file
 * path, and each entry holds the descriptor and a holder count. lock() first drops whatever this
 * object held. It then joins an existing entry, or opens the lock file and retries a non-blocking
 * flock every 20 ms until the deadline. unlock() decrements the count and closes the descriptor
 * when the count reaches zero. A FileLock stores only its path; the table owns the descriptors.
 */
#include "props/file_lock.h"

#include "props/file_transaction.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct HeldLock {
    int fd = -1; // -1: "held" without a lock file (read-only folder)
    int holders = 0;
};

// The locks this process holds, by lock-file path.
std::map<std::string, HeldLock>& heldLocks()
{
    // A function-local static, built on first use.
    static std::map<std::string, HeldLock> locks;
    return locks;
}

} // namespace

FileLock::~FileLock()
{
    unlock();
}

bool FileLock::lock(const std::string& mapPath, Purpose purpose, std::string* message, int waitMilliseconds)
{
    unlock();
    const std::string path = LockPath(mapPath);
    auto& locks = heldLocks();
    // An entry already in the table is shared whatever the purpose; only the holder count grows.
    if (auto found = locks.find(path); found != locks.end()) {
        ++found->second.holders;
        m_path = path;
        return true;
    }
    struct stat mapInfo;
    // Reading a map that does not exist succeeds with m_path left empty, so held() is false and
    // unlock() does nothing.
    if (purpose == Purpose::Read && stat(mapPath.c_str(), &mapInfo) != 0) return true;
    // O_NOFOLLOW refuses a lock file that is a symbolic link, and O_NONBLOCK keeps the open from
    // hanging on a FIFO. For reading, a read-only open is tried next, because flock also works on
    // a read-only descriptor.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0 && purpose == Purpose::Read) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (purpose == Purpose::Read) {
            // Nothing can be written there, so no writer can race a reader.
            locks[path] = HeldLock{-1, 1};
            m_path = path;
            return true;
        }
        if (message) *message = "Could not lock " + mapPath + " for saving: " + ErrorText(errno) + ".";
        return false;
    }
    // With the default 3000 ms and 20 ms sleeps, this is about 150 attempts; a wait of 0 makes
    // exactly one attempt.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // File systems without flock support cannot race us through it either.
            if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) break;
            if (message) *message = "Could not lock " + mapPath + ": " + ErrorText(errno) + ".";
            close(fd);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            if (message)
                *message = "The map " + mapPath +
                           " is in use by another Glebora (it is being saved or edited); try again when it has "
                           "finished. Nothing was changed.";
            close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    locks[path] = HeldLock{fd, 1};
    m_path = path;
    return true;
}

void FileLock::unlock()
{
    if (m_path.empty()) return;
    auto& locks = heldLocks();
    if (auto found = locks.find(m_path); found != locks.end() && --found->second.holders == 0) {
        if (found->second.fd >= 0) close(found->second.fd); // closing releases the flock
        locks.erase(found);
    }
    // Cleared so that a second unlock() or the destructor does nothing.
    m_path.clear();
}
