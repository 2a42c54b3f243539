#include "props/file_transaction.h"

#include "shared/background_tasks.h"
#include "shared/file_extension.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kJournalHeader[] = "glebora commit record";
const char kJournalEnd[] = "end";

bool isRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Flushes a file's contents to the disk; 0 or the errno of the failure.
int syncFile(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno;
    int result = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return result;
}

// A file that replaces another keeps the other's permission bits, so a
// save never makes a map readable by more (or fewer) people than before.
void copyPermissions(const std::string& from, const std::string& to)
{
    struct stat info;
    if (stat(from.c_str(), &info) == 0 && S_ISREG(info.st_mode)) chmod(to.c_str(), info.st_mode & 07777);
}

// Journal lines are "TEMPORARY<tab>TARGET"; paths never hold a tab or a
// newline here because the map names that could are refused before saving.
bool readJournal(const std::string& path, std::vector<std::pair<std::string, std::string>>& renames, bool& complete)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    complete = false;
    if (!std::getline(in, line) || line != kJournalHeader) return true;
    while (std::getline(in, line)) {
        if (line == kJournalEnd) {
            complete = true;
            break;
        }
        size_t tab = line.find('\t');
        if (tab == std::string::npos) return true;
        renames.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return true;
}

bool processIsGone(long pid)
{
    if (pid <= 0 || pid == static_cast<long>(getpid())) return false;
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The process id in NAME when NAME is STEM (then tile digits when allowed),
// then ".saving-PID" followed by the end or a dot; otherwise -1.
long temporaryOwner(const std::string& name, const TemporaryStem& stem)
{
    if (name.compare(0, stem.name.size(), stem.name) != 0) return -1;
    size_t at = stem.name.size();
    while (stem.tileDigits && at < name.size() && name[at] >= '0' && name[at] <= '9')
        ++at;
    static const std::string marker = ".saving-";
    if (name.compare(at, marker.size(), marker) != 0) return -1;
    at += marker.size();
    size_t digits = at;
    long pid = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - digits < 10)
        pid = pid * 10 + (name[at++] - '0');
    if (at == digits || (at < name.size() && name[at] != '.')) return -1;
    return pid;
}

} // namespace

std::string ErrorText(int errorNumber)
{
    return errorNumber ? std::string(std::strerror(errorNumber)) : std::string();
}

bool SyncFolder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

FileTransaction::FileTransaction(std::string journalPath) : m_journalPath(std::move(journalPath)) {}

FileTransaction::~FileTransaction()
{
    if (!m_done) rollback();
}

std::string FileTransaction::stage(const std::string& target)
{
    for (const Staged& staged : m_staged)
        if (staged.target == target) return staged.temporary;
    // The temporary name keeps the extension, because picture writers pick
    // the format by it; the process id keeps two programs saving into one
    // folder apart and tells a later run whether its writer is still alive.
    const char* extension = FileExtension(target.c_str());
    size_t dot = extension ? static_cast<size_t>(extension - target.c_str()) : target.size();
    std::string temporary = target.substr(0, dot) + ".saving-" + std::to_string(getpid()) + target.substr(dot);
    std::remove(temporary.c_str());
    m_staged.push_back({target, temporary});
    return temporary;
}

void FileTransaction::fail(const std::string& target, int errorNumber)
{
    if (!m_failedTarget.empty()) return;
    m_failedTarget = target;
    m_failedReason = ErrorText(errorNumber);
}

bool FileTransaction::prepare()
{
    // Check everything before renaming anything: a rename that fails
    // halfway would leave a mix of old and new files.
    for (const Staged& staged : m_staged) {
        if (!isRegularFile(staged.temporary)) {
            fail(staged.target, ENOENT);
            return false;
        }
        if (isDirectory(staged.target)) {
            fail(staged.target, EISDIR);
            return false;
        }
        if (exists(staged.target) && !isRegularFile(staged.target)) {
            // Renaming over a device or a pipe would replace it by a file.
            fail(staged.target, EINVAL);
            m_failedReason = "it is not a regular file";
            return false;
        }
        copyPermissions(staged.target, staged.temporary);
    }
    // Each flush waits for the file system's journal; flushes asked for at
    // the same time share one wait, so a map of fifty files is flushed all
    // at once rather than one after another.
    std::vector<int> errors(m_staged.size(), 0);
    std::vector<BackgroundTasks::Task> flushes;
    for (size_t i = 0; i < m_staged.size(); ++i)
        flushes.emplace_back([this, &errors, i] { errors[i] = syncFile(m_staged[i].temporary); });
    {
        BackgroundTasks flushing(std::move(flushes), static_cast<int>(std::min<size_t>(m_staged.size(), 16)));
        for (size_t i = 0; i < m_staged.size(); ++i)
            if (!flushing.wait(i)) errors[i] = ENOMEM;
    }
    for (size_t i = 0; i < m_staged.size(); ++i) {
        if (errors[i]) {
            fail(m_staged[i].target, errors[i]);
            return false;
        }
    }
    return true;
}

bool FileTransaction::writeJournal()
{
    const std::string temporary = m_journalPath + ".saving-" + std::to_string(getpid());
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        fail(m_journalPath, errno);
        return false;
    }
    std::fprintf(out, "%s\n", kJournalHeader);
    for (const Staged& staged : m_staged)
        std::fprintf(out, "%s\t%s\n", staged.temporary.c_str(), staged.target.c_str());
    std::fprintf(out, "%s\n", kJournalEnd);
    bool ok = std::fflush(out) == 0 && !std::ferror(out) && fsync(fileno(out)) == 0;
    int error = ok ? 0 : errno;
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temporary.c_str(), m_journalPath.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        fail(m_journalPath, error);
        return false;
    }
    // The record counts only once its name is on the disk.
    SyncFolder(folderOf(m_journalPath));
    return true;
}

namespace {

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

bool FileTransaction::commit()
{
    auto start = std::chrono::steady_clock::now();
    const bool prepared = !failed() && prepare();
    m_flushMs = msSince(start);
    m_placeMs = 0.0;
    if (!prepared) {
        rollback();
        return false;
    }
    start = std::chrono::steady_clock::now();
    const bool placed = place();
    m_placeMs = msSince(start);
    return placed;
}

bool FileTransaction::place()
{
    const bool journaled = !m_journalPath.empty() && m_staged.size() > 1;
    if (journaled && !writeJournal()) {
        rollback();
        return false;
    }
    bool renamed = true;
    for (const Staged& staged : m_staged) {
        if (std::rename(staged.temporary.c_str(), staged.target.c_str()) != 0) {
            fail(staged.target, errno);
            renamed = false;
            if (!journaled) break;
        }
    }
    std::vector<std::string> folders;
    for (const Staged& staged : m_staged) {
        std::string folder = folderOf(staged.target);
        bool known = false;
        for (const std::string& seen : folders)
            known = known || seen == folder;
        if (!known) folders.push_back(folder);
    }
    for (const std::string& folder : folders)
        SyncFolder(folder);
    if (!renamed) {
        // Without a record the first failed rename left every target
        // old; with one, the record stays so the next run completes it.
        if (!journaled) rollback();
        m_done = true;
        return false;
    }
    // The record's removal need not wait for the disk: a record that comes
    // back after a crash names temporaries that are all gone (renamed and
    // flushed above), so completing it renames nothing, and every load and
    // save completes and removes it before staging files of its own.
    if (journaled) std::remove(m_journalPath.c_str());
    m_done = true;
    return true;
}

void FileTransaction::rollback()
{
    for (const Staged& staged : m_staged)
        std::remove(staged.temporary.c_str());
    m_done = true;
}

bool RecoverInterruptedCommit(const std::string& journalPath, std::string* message)
{
    std::vector<std::pair<std::string, std::string>> renames;
    bool complete = false;
    if (!readJournal(journalPath, renames, complete)) return true; // no record: nothing was interrupted
    if (!complete) {
        // Never renamed to its name unless complete, so this is not ours
        // to follow; the targets were not touched by it.
        for (const auto& rename : renames)
            std::remove(rename.first.c_str());
        std::remove(journalPath.c_str());
        return true;
    }
    for (const auto& [temporary, target] : renames) {
        if (!isRegularFile(temporary)) continue; // renamed before the interruption
        if (std::rename(temporary.c_str(), target.c_str()) != 0) {
            if (message)
                *message = "Could not complete the interrupted save of " + target + ": " + ErrorText(errno) + ".";
            return false;
        }
    }
    SyncFolder(folderOf(journalPath));
    std::remove(journalPath.c_str());
    SyncFolder(folderOf(journalPath));
    return true;
}

int RemoveAbandonedTemporaries(const std::string& folder, const std::vector<TemporaryStem>& stems)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::vector<std::string> abandoned;
    std::vector<std::string> journals;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".commit") == 0) journals.push_back(prefix + name);
        for (const TemporaryStem& stem : stems) {
            long pid = temporaryOwner(name, stem);
            if (pid > 0 && processIsGone(pid)) {
                abandoned.push_back(prefix + name);
                break;
            }
        }
    }
    closedir(dir);
    // A temporary that another map's unfinished record names is that map's
    // new version, whatever its name looks like.
    std::vector<std::pair<std::string, std::string>> pending;
    for (const std::string& journal : journals) {
        bool complete = false;
        readJournal(journal, pending, complete);
    }
    int removed = 0;
    for (const std::string& path : abandoned) {
        bool named = false;
        for (const auto& rename : pending)
            named = named || rename.first == path;
        if (!named) removed += std::remove(path.c_str()) == 0 ? 1 : 0;
    }
    return removed;
}
