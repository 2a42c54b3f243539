// FileTransaction: writes a group of files so that either all of them
// replace their old versions or none does, even when the process dies
// halfway through.
//
// Every file is first written under a temporary name in its own folder
// (TARGET-STEM.saving-PID.EXT, so the final rename never crosses file
// systems and the writer still sees the extension). commit() then:
//   1. checks every temporary and flushes it to the disk (fsync), giving it
//      the permission bits of the file it replaces;
//   2. writes the commit record (the journal: one line per rename) under a
//      temporary name, flushes it and renames it to its own name; from this
//      moment the new version is decided;
//   3. renames every temporary over its target and flushes the folder;
//   4. removes the record.
// A process killed before step 2 leaves only temporaries: the old files are
// intact and RemoveAbandonedTemporaries() deletes them. Killed after step 2,
// the record names what is left to do and RecoverInterruptedCommit() rolls
// it forward. Callers hold the map's lock around both (FileLock), so no
// live writer's files are touched.
//
// Without a journal path a transaction of one file still writes, flushes
// and renames it atomically; a group of several files needs the journal to
// survive a kill.
#pragma once

#include <string>
#include <vector>

class FileTransaction {
public:
    explicit FileTransaction(std::string journalPath = {});
    ~FileTransaction();
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;

    // The temporary path to write instead of target (same folder, same
    // extension). Writers call fail() when writing it did not succeed,
    // with the errno of the failure when there is one.
    std::string stage(const std::string& target);
    void fail(const std::string& target, int errorNumber = 0);

    bool failed() const { return !m_failedTarget.empty(); }
    // The first target that could not be written, and why (the system's
    // words for the error, or empty when it is not known).
    const std::string& failedTarget() const { return m_failedTarget; }
    const std::string& failedReason() const { return m_failedReason; }

    // Makes every staged file replace its target; false when any staged
    // file is missing or cannot be placed, and then no target changed
    // unless a rename itself failed after the record was written (the
    // record then stays for RecoverInterruptedCommit).
    bool commit();
    void rollback();
    // How long the last commit waited for the staged files to reach the
    // disk, and how long the record, the renames and the folder flushes
    // took after that, in milliseconds.
    double flushMs() const { return m_flushMs; }
    double placeMs() const { return m_placeMs; }

private:
    struct Staged {
        std::string target;
        std::string temporary;
    };
    // Checks and flushes every staged file; then place writes the record
    // and renames.
    bool prepare();
    bool place();
    bool writeJournal();
    std::vector<Staged> m_staged;
    std::string m_journalPath;
    std::string m_failedTarget;
    std::string m_failedReason;
    bool m_done = false;
    double m_flushMs = 0.0;
    double m_placeMs = 0.0;
};

// Completes a commit whose process died after writing its record at
// journalPath: renames what is still staged, then removes the record. True
// when there was nothing to do or the commit was completed; false with the
// reason in message when a rename failed (the record is kept for the next
// try). A record that is not complete is removed with its temporaries.
bool RecoverInterruptedCommit(const std::string& journalPath, std::string* message = nullptr);

// A file-name stem whose temporaries a caller cleans up: "island" or, with
// tile digits allowed after it, "island_c".
struct TemporaryStem {
    std::string name;
    bool tileDigits = false;
};

// Removes in folder the temporaries (STEM[digits].saving-PID...) of the given
// stems whose process is no longer running, except those an unfinished
// commit record names; returns how many.
int RemoveAbandonedTemporaries(const std::string& folder, const std::vector<TemporaryStem>& stems);

// Flushes a folder's entries (renames, removals) to the disk.
bool SyncFolder(const std::string& folder);

// The system's words for an errno value ("No space left on device").
std::string ErrorText(int errorNumber);
