#include "props/file_writes.h"

#include "props/file_transaction.h"
#include "shared/background_tasks.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// Flushes each finished file to the disk on a thread of its own while the
// cores still compress the others. A flush mostly waits for the disk, so
// the thread takes next to no processor time, and the commit's own flush
// then finds every file but the last few already stored instead of
// waiting for all of them at the end. A flush that fails fails its file:
// after a failed flush the system may forget the error, so the commit's
// second flush cannot be trusted to report it.
class EarlyFlusher {
public:
    explicit EarlyFlusher(size_t files) : m_errors(files, 0)
    {
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread: the commit flushes everything, as it always does.
        }
    }
    ~EarlyFlusher() { finish(); }
    EarlyFlusher(const EarlyFlusher&) = delete;
    EarlyFlusher& operator=(const EarlyFlusher&) = delete;

    // Called on any thread once file index is completely written at path.
    void add(size_t index, const std::string& path)
    {
        if (!m_thread.joinable()) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back({index, path});
        m_changed.notify_one();
    }

    // Waits for the flushes asked for; then each file's errno (0: flushed,
    // or never asked for).
    const std::vector<int>& finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finishing = true;
            m_changed.notify_one();
        }
        if (m_thread.joinable()) m_thread.join();
        return m_errors;
    }

private:
    struct Item {
        size_t index;
        std::string path;
    };

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_finishing; });
            if (m_queue.empty()) return;
            Item item = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            int error = 0;
            const int fd = open(item.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) {
                error = errno;
            } else {
                if (fsync(fd) != 0) error = errno;
                close(fd);
            }
            lock.lock();
            m_errors[item.index] = error;
        }
    }

    std::vector<int> m_errors;
    std::deque<Item> m_queue;
    bool m_finishing = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread; // last: started once everything it uses exists
};

struct Result {
    bool written = false;
    int error = 0;
    double ms = 0.0;
};

} // namespace

std::vector<uint64_t> Fingerprints(const std::vector<FileWrite>& files, int threads)
{
    std::vector<uint64_t> prints(files.size(), 0);
    std::vector<BackgroundTasks::Task> tasks;
    std::vector<size_t> indices;
    for (size_t index = 0; index < files.size(); ++index) {
        if (!files[index].fingerprint) continue;
        indices.push_back(index);
        tasks.emplace_back([&files, &prints, index] { prints[index] = files[index].fingerprint(); });
    }
    BackgroundTasks running(std::move(tasks), threads);
    for (size_t i = 0; i < indices.size(); ++i)
        if (!running.wait(i)) prints[indices[i]] = 0;
    return prints;
}

bool WriteFiles(const std::vector<FileWrite>& files, FileTransaction* transaction, int threads,
                const std::function<void(double)>& progress, FileWriteTimes* times)
{
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const FileWrite& file : files)
        paths.push_back(transaction ? transaction->stage(file.target) : file.target);

    // Largest first: the last task to start is then a small one.
    std::vector<size_t> order(files.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return files[a].weight > files[b].weight; });

    std::vector<Result> results(files.size());
    // Files of a transaction must reach the disk before it commits.
    std::unique_ptr<EarlyFlusher> flusher;
    if (transaction) flusher = std::make_unique<EarlyFlusher>(files.size());
    std::vector<BackgroundTasks::Task> tasks;
    tasks.reserve(files.size());
    for (size_t index : order) {
        tasks.emplace_back([&, index] {
            const auto start = std::chrono::steady_clock::now();
            errno = 0;
            Result& result = results[index];
            result.written = files[index].write && files[index].write(paths[index]);
            result.error = result.written ? 0 : errno;
            if (result.written && flusher) flusher->add(index, paths[index]);
            result.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        });
    }

    uint64_t total = 0;
    for (const FileWrite& file : files)
        total += file.weight;
    uint64_t done = 0;
    {
        BackgroundTasks running(std::move(tasks), threads);
        for (size_t i = 0; i < order.size(); ++i) {
            if (!running.wait(i)) results[order[i]] = {false, ENOMEM};
            done += files[order[i]].weight;
            if (progress && total > 0) progress(static_cast<double>(done) / static_cast<double>(total));
        }
    }

    if (flusher) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<int>& flushErrors = flusher->finish();
        if (times)
            times->flushWaitMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        for (size_t index = 0; index < files.size(); ++index)
            if (results[index].written && flushErrors[index] != 0) results[index] = {false, flushErrors[index], 0.0};
    }
    if (times) {
        times->ms.clear();
        for (const Result& result : results)
            times->ms.push_back(result.ms);
    }
    bool all = true;
    for (size_t index = 0; index < files.size(); ++index) {
        if (results[index].written) continue;
        all = false;
        if (transaction) transaction->fail(files[index].target, results[index].error);
    }
    return all;
}
