// SavedFiles: what the last save of a map wrote, so the next save can leave
// alone the pictures that would come out byte for byte the same.
//
// For every file it wrote, the record keeps the fingerprint of its content
// (FileWrite::fingerprint) and the file's identity on disk as it stood
// after the rename: device, inode, size, modification and change times in
// nanoseconds. A later save of the same map skips a file only when the
// target is one remembered, its identity is exactly the remembered one and
// the fingerprint is equal. Anything else (a file edited, replaced,
// touched or deleted by anyone, another folder or map name, a forgotten
// record) is written. A wrong skip would lose the user's work, so every
// doubt rewrites.
//
// The change time cannot be set by anyone but the system, and the system
// gives a change after the record a later one: the identity is read only
// once the system clock has moved past the times the file carries, so an
// edit in the same clock tick as the save cannot look unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const FileIdentity& other) const = default;

    // False when path is not a regular file that can be examined.
    static bool Of(const std::string& path, FileIdentity& identity);
};

class SavedFiles {
public:
    struct Entry {
        std::string target;
        uint64_t fingerprint = 0;
        FileIdentity identity;
    };

    // Whether the record belongs to the map saved at mapPath; a save to
    // any other path starts from an empty record.
    bool isFor(const std::string& mapPath) const { return !m_mapPath.empty() && m_mapPath == mapPath; }
    void forget()
    {
        m_mapPath.clear();
        m_entries.clear();
    }

    // The remembered entry of target when the file on disk is still the
    // one written and the fingerprint is equal (and not 0); else nullptr.
    const Entry* unchanged(const std::string& target, uint64_t fingerprint) const;

    // After a committed save of mapPath: kept are entries of files the
    // save left alone (their identity is already the checked one); written
    // are the targets just renamed into place with their fingerprints,
    // whose identity is read now. A written file whose identity cannot be
    // read safely is left out (the next save writes it).
    void remember(const std::string& mapPath, std::vector<Entry> kept,
                  const std::vector<std::pair<std::string, uint64_t>>& written);

    const std::vector<Entry>& entries() const { return m_entries; }

private:
    std::string m_mapPath;
    std::vector<Entry> m_entries;
};
