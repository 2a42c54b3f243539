#include "props/file_writes.h"

#include "props/file_transaction.h"
#include "shared/background_tasks.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <numeric>
#include <unistd.h>

namespace {

// Asks the system to begin writing a finished file to the disk without
// waiting for it; the commit's flush then finds most of it done.
void startWriteback(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    close(fd);
}

struct Result {
    bool written = false;
    int error = 0;
    double ms = 0.0;
};

} // namespace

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
    std::vector<BackgroundTasks::Task> tasks;
    tasks.reserve(files.size());
    for (size_t index : order) {
        tasks.emplace_back([&, index] {
            const auto start = std::chrono::steady_clock::now();
            errno = 0;
            Result& result = results[index];
            result.written = files[index].write && files[index].write(paths[index]);
            result.error = result.written ? 0 : errno;
            if (result.written && transaction) startWriteback(paths[index]);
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
