/*
 * Runs a fixed list of tasks on worker threads and on the caller. All threads share one mutex and
 * take tasks in index order through m_next. wait(index) runs pending tasks itself until the given
 * task is Done or Failed. The destructor stops workers from starting new tasks and joins them.
 */
#include "shared/background_tasks.h"

#include <algorithm>
#include <system_error>

BackgroundTasks::BackgroundTasks(std::vector<Task> tasks, int threads)
    : m_tasks(std::move(tasks)), m_states(m_tasks.size(), State::Waiting)
{
    const int total = threads > 0 ? threads : DefaultThreadCount();
    // Example: threads 0 on 12 cores gives total 8 and at most 7 workers; threads 1 gives none, so
    // every task runs inside wait.
    const size_t workers = std::min(static_cast<size_t>(total - 1), m_tasks.size());
    for (size_t i = 0; i < workers; ++i) {
        try {
            m_workers.emplace_back([this] { workerLoop(); });
        } catch (const std::system_error&) {
            // No thread to be had: the caller does the rest in wait.
            break;
        }
    }
}

BackgroundTasks::~BackgroundTasks()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_changed.notify_all();
    }
    for (std::thread& worker : m_workers)
        worker.join();
}

int BackgroundTasks::DefaultThreadCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 8u));
}

void BackgroundTasks::runNext(std::unique_lock<std::mutex>& lock)
{
    // Needs the lock held and m_next < size. The lock is released while the task runs, so other
    // threads can take the next ones, and a thrown exception marks the task Failed.
    const size_t index = m_next++;
    m_states[index] = State::Running;
    ++m_running;
    lock.unlock();
    bool ok = true;
    try {
        m_tasks[index]();
    } catch (...) {
        ok = false;
    }
    lock.lock();
    m_states[index] = ok ? State::Done : State::Failed;
    --m_running;
    m_changed.notify_all();
}

void BackgroundTasks::workerLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Stopping is checked only between tasks, so a running task always finishes.
    while (!m_stopping && m_next < m_tasks.size())
        runNext(lock);
}

bool BackgroundTasks::wait(size_t index)
{
    if (index >= m_tasks.size()) return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_states[index] == State::Waiting || m_states[index] == State::Running) {
        if (m_next < m_tasks.size()) {
            runNext(lock);
        } else {
            // Every task is taken but the wanted one is still running elsewhere: sleep until
            // runNext signals a change.
            m_changed.wait(lock);
        }
    }
    return m_states[index] == State::Done;
}
