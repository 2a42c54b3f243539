// FileLock: keeps other Glebora processes away from a map while this one
// reads or writes it.
//
// The lock is an exclusive flock() on a small file beside the map
// ("NAME.map.lock"), held from before the map is read until after it is
// written, so two writers can never interleave a load-modify-save and
// lose one edit. A second process waits for a short while and then gives
// up with a message; it never proceeds without the lock when it means to
// write. Locks nest within one process: taking a lock this process already
// holds for the same path succeeds at once and releases with the last
// holder (flock on a second descriptor would wait for ourselves).
//
// The lock file stays: removing it would let a waiting process lock a file
// that a third one no longer sees.
#pragma once

#include <string>

class FileLock {
public:
    enum class Purpose {
        Read,  // a lock file that cannot be made (read-only folder) is no error
        Write, // it is: the save would fail anyway, now with the reason
    };
    // A map that does not exist yet is locked only to write it: reading it
    // fails anyway, and a lock file beside nothing would be litter.
    // How long a second process waits before it gives up.
    static constexpr int kDefaultWaitMilliseconds = 3000;

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks the map at mapPath (absolute). False with a message for the user
    // when another process held it for the whole wait, or the lock file
    // could not be made for writing.
    bool lock(const std::string& mapPath, Purpose purpose, std::string* message = nullptr,
              int waitMilliseconds = kDefaultWaitMilliseconds);
    void unlock();
    // False also after lock() succeeded for reading a map that does not exist.
    bool held() const { return !m_path.empty(); }

    // The lock file of a map.
    static std::string LockPath(const std::string& mapPath) { return mapPath + ".lock"; }

private:
    std::string m_path;
};
