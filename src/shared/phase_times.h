// PhaseTimes: how long the steps of one long piece of work took (a map
// save or load), in wall time, so `--timings` and the benchmarks can show
// where the time went.
//
// start() clears the list and starts the clock; mark(name) records the
// time since the previous mark (or the start) as the step name. note()
// adds a figure that is no step of its own (the longest single file), so
// it does not move the clock; remark() adds words without a time (how
// many files were written). Marks are cheap: a clock read and a push.
#pragma once

#include <chrono>
#include <string>
#include <vector>

class PhaseTimes {
public:
    struct Entry {
        std::string name;
        double ms = 0.0;
        // A remark is words, no time: name is the whole text.
        bool remark = false;
    };

    void start()
    {
        m_entries.clear();
        m_last = Clock::now();
    }
    void mark(std::string name)
    {
        const Clock::time_point now = Clock::now();
        m_entries.push_back({std::move(name), std::chrono::duration<double, std::milli>(now - m_last).count()});
        m_last = now;
    }
    void note(std::string name, double ms) { m_entries.push_back({std::move(name), ms}); }
    // A count or fact about the work ("pictures kept 45 of 49").
    void remark(std::string text) { m_entries.push_back({std::move(text), 0.0, true}); }

    const std::vector<Entry>& entries() const { return m_entries; }

private:
    using Clock = std::chrono::steady_clock;
    std::vector<Entry> m_entries;
    Clock::time_point m_last = Clock::now();
};
