// BackgroundTasks: independent pieces of work (typically one file each)
// shared out over the cores.
//
// The tasks are fixed when the object is made. Worker threads start at
// once and claim tasks in list order; the calling thread is the last of
// the threads: wait(i) returns when task i has finished, and while it
// waits the caller claims and runs unstarted tasks itself, so no core
// idles while work is left. With one thread every task runs inside wait,
// on the calling thread, in list order. Destroying the object drops the
// tasks nobody started and waits for those that run.
//
// Tasks run on any thread: they must not reach the services record
// (status text, progress bar, message boxes), GL, or anything the caller
// changes while they run, and they keep their results in storage of their
// own that the caller reads after wait. A task that throws has failed:
// wait returns false for it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class BackgroundTasks {
public:
    using Task = std::function<void()>;

    // threads: how many threads share the work, the caller's included; 0
    // means one per core (DefaultThreadCount).
    explicit BackgroundTasks(std::vector<Task> tasks, int threads = 0);
    ~BackgroundTasks();
    BackgroundTasks(const BackgroundTasks&) = delete;
    BackgroundTasks& operator=(const BackgroundTasks&) = delete;

    size_t size() const { return m_tasks.size(); }
    // Blocks until task index has finished (running other tasks meanwhile);
    // false when it threw or index is out of range.
    bool wait(size_t index);

    // One thread per core the system reports, at least 1 and at most 8.
    static int DefaultThreadCount();

private:
    enum class State { Waiting, Running, Done, Failed };
    void workerLoop();
    // Runs the next unclaimed task; the lock is held on entry and on return.
    void runNext(std::unique_lock<std::mutex>& lock);

    std::vector<Task> m_tasks;
    std::vector<State> m_states;
    size_t m_next = 0;
    size_t m_running = 0;
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_workers;
};
