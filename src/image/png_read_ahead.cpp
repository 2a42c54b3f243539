#include "image/png_read_ahead.h"

#include <utility>

namespace {

std::vector<BackgroundTasks::Task> decodeTasks(const std::vector<PngReadAhead::Request>& requests,
                                               std::vector<png_codec::ReadOutcome>& outcomes)
{
    std::vector<BackgroundTasks::Task> tasks;
    tasks.reserve(requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        tasks.emplace_back([&requests, &outcomes, i] {
            outcomes[i] = png_codec::ReadPng(requests[i].path.c_str(), requests[i].force8Bit);
        });
    }
    return tasks;
}

} // namespace

PngReadAhead::PngReadAhead(std::vector<Request> requests, int threads)
    : m_requests(std::move(requests)), m_outcomes(m_requests.size()), m_taken(m_requests.size(), false),
      m_tasks(decodeTasks(m_requests, m_outcomes), threads)
{
}

bool PngReadAhead::take(const std::string& path, bool force8Bit, png_codec::ReadOutcome& outcome)
{
    for (size_t i = 0; i < m_requests.size(); ++i) {
        if (m_taken[i] || m_requests[i].path != path || m_requests[i].force8Bit != force8Bit) continue;
        m_taken[i] = true;
        // A decode that threw (out of memory) is read again by the caller.
        if (!m_tasks.wait(i)) return false;
        outcome = std::move(m_outcomes[i]);
        return true;
    }
    return false;
}

png_codec::ReadOutcome PngReadAhead::Read(PngReadAhead* ahead, const std::string& path, bool force8Bit)
{
    png_codec::ReadOutcome outcome;
    if (ahead && ahead->take(path, force8Bit, outcome)) return outcome;
    return png_codec::ReadPng(path.c_str(), force8Bit);
}
