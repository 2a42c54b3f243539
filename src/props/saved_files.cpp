#include "props/saved_files.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <sys/stat.h>
#include <thread>

namespace {

int64_t nanoseconds(const timespec& time)
{
    return static_cast<int64_t>(time.tv_sec) * 1000000000LL + static_cast<int64_t>(time.tv_nsec);
}

// The clock the system stamps files with: the coarse real-time clock,
// which moves in ticks of a few milliseconds.
int64_t fileClockNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return nanoseconds(now);
}

} // namespace

bool FileIdentity::Of(const std::string& path, FileIdentity& identity)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    identity.size = static_cast<int64_t>(info.st_size);
    identity.modifiedNs = nanoseconds(info.st_mtim);
    identity.changedNs = nanoseconds(info.st_ctim);
    return true;
}

const SavedFiles::Entry* SavedFiles::unchanged(const std::string& target, uint64_t fingerprint) const
{
    if (fingerprint == 0) return nullptr;
    for (const Entry& entry : m_entries) {
        if (entry.target != target) continue;
        if (entry.fingerprint != fingerprint) return nullptr;
        FileIdentity now;
        if (!FileIdentity::Of(target, now) || !(now == entry.identity)) return nullptr;
        return &entry;
    }
    return nullptr;
}

void SavedFiles::remember(const std::string& mapPath, std::vector<Entry> kept,
                          const std::vector<std::pair<std::string, uint64_t>>& written)
{
    m_mapPath = mapPath;
    m_entries = std::move(kept);
    // A file changed again within the clock tick of its last change keeps
    // both times: the identity counts only when read at a moment the clock
    // has already passed them. That is one tick after the renames at most,
    // so the wait is a few milliseconds.
    std::vector<Entry> pending;
    for (const auto& [target, fingerprint] : written)
        if (fingerprint != 0) pending.push_back({target, fingerprint, {}});
    for (int attempt = 0; attempt < 100 && !pending.empty(); ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int64_t clock = fileClockNs();
        std::vector<Entry> later;
        for (Entry& entry : pending) {
            if (!FileIdentity::Of(entry.target, entry.identity)) continue; // gone: written next time
            if (std::max(entry.identity.modifiedNs, entry.identity.changedNs) < clock)
                m_entries.push_back(std::move(entry));
            else
                later.push_back(std::move(entry));
        }
        pending = std::move(later);
    }
}
