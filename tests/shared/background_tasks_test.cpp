/*
 * Checks the contract of BackgroundTasks, which takes a list of tasks and a thread count. wait(i)
 * returns true once task i has run without throwing, and false for a task that threw or for an
 * index past the list. With one thread, every task runs on the caller inside wait, in list order.
 * With more threads, tasks run at the same time. Destroying the object waits for the tasks that
 * have started and drops those that have not.
 */
#include "shared/background_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(BackgroundTasks, RunsEveryTaskOnceWhateverTheOrderOfWaiting)
{
    // A count of 1 puts all the work on the waiting caller. The other counts also use worker
    // threads.
    for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        constexpr int kTasks = 40;
        // The counters are atomic because workers and the caller can increment them at once.
        std::vector<std::atomic<int>> runs(kTasks);
        std::vector<BackgroundTasks::Task> tasks;
        for (int i = 0; i < kTasks; ++i)
            tasks.emplace_back([&runs, i] { ++runs[i]; });
        BackgroundTasks running(std::move(tasks), threads);
        ASSERT_EQ(running.size(), static_cast<size_t>(kTasks));
        // Backwards: the caller runs the others while it waits for the last.
        for (int i = kTasks - 1; i >= 0; --i) {
            // Waiting on the last index first must still leave each task run exactly once,
            // whichever thread ran it.
            ASSERT_TRUE(running.wait(static_cast<size_t>(i)));
            EXPECT_EQ(runs[i].load(), 1) << i;
        }
        EXPECT_TRUE(running.wait(0)) << "a finished task stays finished";
    }
}

TEST(BackgroundTasks, OneThreadRunsEverythingOnTheCallerInListOrder)
{
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::vector<BackgroundTasks::Task> tasks;
    for (int i = 0; i < 5; ++i)
        tasks.emplace_back([&, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    BackgroundTasks running(std::move(tasks), 1);
    // With one thread nothing runs until the caller waits.
    EXPECT_TRUE(order.empty()) << "nothing runs before the caller waits";
    ASSERT_TRUE(running.wait(3));
    // wait(3) runs tasks 0 to 3 in order and stops, leaving task 4 unrun.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    ASSERT_TRUE(running.wait(4));
    // Every task ran on the calling thread.
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(BackgroundTasks, SeveralThreadsShareTheWork)
{
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> started{0};
    std::vector<BackgroundTasks::Task> tasks;
    for (int i = 0; i < 2; ++i)
        tasks.emplace_back([&] {
            ++started;
            // Each of the two waits until both run at once.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // If the two tasks never overlapped, the first would spin until the 10-second
            // deadline. The set would then hold one id, so the test fails instead of hanging.
            while (started.load() < 2 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            // The lock guards the set against inserts from both threads at once.
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
    BackgroundTasks running(std::move(tasks), 2);
    ASSERT_TRUE(running.wait(0));
    ASSERT_TRUE(running.wait(1));
    EXPECT_EQ(started.load(), 2);
    EXPECT_EQ(threads.size(), 2u);
}

TEST(BackgroundTasks, AThrowingTaskFailsAloneAndOutOfRangeIsRefused)
{
    int ran = 0;
    std::vector<BackgroundTasks::Task> tasks = {[&] { ++ran; }, [] { throw std::runtime_error("no"); }, [&] { ++ran; }};
    BackgroundTasks running(std::move(tasks), 2);
    EXPECT_TRUE(running.wait(0));
    // Only the throwing task reports failure. Tasks 0 and 2 still ran, as the count of 2 shows.
    EXPECT_FALSE(running.wait(1));
    EXPECT_TRUE(running.wait(2));
    EXPECT_EQ(ran, 2);
    // Index 3 is past the three tasks and gives false.
    EXPECT_FALSE(running.wait(3));
}

TEST(BackgroundTasks, DroppingItWaitsForRunningTasksAndSkipsTheRest)
{
    std::atomic<int> finished{0};
    std::vector<BackgroundTasks::Task> tasks;
    for (int i = 0; i < 1000; ++i)
        tasks.emplace_back([&] {
            // At 1 ms each, 1000 tasks on 3 threads take about a third of a second, so the object
            // is destroyed long before they could all finish.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++finished;
        });
    {
        BackgroundTasks running(std::move(tasks), 3);
    }
    const int after = finished.load();
    // If any task still ran after destruction, the count would rise during this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(finished.load(), after) << "no task runs after the object is gone";
    EXPECT_LT(after, 1000);
}

} // namespace
