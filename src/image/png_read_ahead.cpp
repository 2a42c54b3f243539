/*
 * Runs one decode task per requested picture on BackgroundTasks and hands each outcome to the
 * first caller that asks for the same path and force8Bit. The constructor sizes the outcome, taken
 * and timing vectors before building the tasks, so task i writes only its own slots and needs no
 * lock for them; only the shared pool of file buffers is locked. take waits on task i by index and
 * moves the outcome out, so each request is handed over at most once, and Read falls back to
 * png_codec::ReadPng for anything not handed over.
 */
#include "image/png_read_ahead.h"

#include <algorithm>
#include <chrono>
#include <utility>

PngReadAhead::PngReadAhead(std::vector<Request> requests, int threads)
    : m_requests(std::move(requests)), m_outcomes(m_requests.size()), m_taken(m_requests.size(), false),
      m_decodeMs(m_requests.size(), 0.0), m_tasks(decodeTasks(), threads)
{
}

std::vector<BackgroundTasks::Task> PngReadAhead::decodeTasks()
{
    std::vector<BackgroundTasks::Task> tasks;
    tasks.reserve(m_requests.size());
    for (size_t i = 0; i < m_requests.size(); ++i) {
        tasks.emplace_back([this, i] {
            const auto start = std::chrono::steady_clock::now();
            image_io::FileBytes buffer;
            {
                std::lock_guard<std::mutex> lock(m_fileBuffersMutex);
                // The pool is empty until some decode has finished; the buffer then stays
                // default-constructed for this read.
                if (!m_fileBuffers.empty()) {
                    buffer = std::move(m_fileBuffers.back());
                    m_fileBuffers.pop_back();
                }
            }
            m_outcomes[i] = png_codec::ReadPng(m_requests[i].path.c_str(), m_requests[i].force8Bit, &buffer);
            {
                std::lock_guard<std::mutex> lock(m_fileBuffersMutex);
                // Returned whatever the read's result, so the next decode on any thread can reuse
                // its memory.
                m_fileBuffers.push_back(std::move(buffer));
            }
            m_decodeMs[i] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        });
    }
    return tasks;
}

bool PngReadAhead::take(const std::string& path, bool force8Bit, png_codec::ReadOutcome& outcome)
{
    for (size_t i = 0; i < m_requests.size(); ++i) {
        if (m_taken[i] || m_requests[i].path != path || m_requests[i].force8Bit != force8Bit) continue;
        // Marked before waiting: even when the decode failed, a later request for the same path
        // does not match this slot again and goes to a direct read.
        m_taken[i] = true;
        const auto start = std::chrono::steady_clock::now();
        const bool decoded = m_tasks.wait(i);
        m_takeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // A decode that threw (out of memory) is read again by the caller.
        if (!decoded) return false;
        outcome = std::move(m_outcomes[i]);
        return true;
    }
    return false;
}

double PngReadAhead::longestDecodeMs() const
{
    // Read only after every decode was taken: a running task writes its own entry.
    double longest = 0.0;
    for (size_t i = 0; i < m_decodeMs.size(); ++i)
        if (m_taken[i]) longest = std::max(longest, m_decodeMs[i]);
    return longest;
}

png_codec::ReadOutcome PngReadAhead::Read(PngReadAhead* ahead, const std::string& path, bool force8Bit)
{
    png_codec::ReadOutcome outcome;
    if (ahead && ahead->take(path, force8Bit, outcome)) return outcome;
    return png_codec::ReadPng(path.c_str(), force8Bit);
}
