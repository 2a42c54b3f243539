// PngReadAhead: decodes a list of PNG files on the other cores while the
// caller works on what it already has, and hands each picture over when
// the caller comes to it.
//
// A map load knows every picture it will read before it reads the first:
// the heightmap, then the tiles of each texture layer. Decoding them is
// most of the load's time and each file is independent, so they are
// decoded in the order asked for, on every core (BackgroundTasks), while
// the caller builds the terrain from the ones that are done. A picture
// the caller asks for that was not in the list (or is asked for twice) is
// simply read then and there: the list is a forecast, never a contract.
//
// Outcomes are exactly those of png_codec::ReadPng; messages the reader
// would show are shown by the caller (png_codec::ReportReadProblem) when
// it takes the picture, so they appear in the order of the work.
#pragma once

#include "image/png_codec.h"
#include "shared/background_tasks.h"

#include <mutex>
#include <string>
#include <vector>

class PngReadAhead {
public:
    struct Request {
        std::string path;
        bool force8Bit = true; // as Image::m_force8Bit
    };

    // Starts decoding at once. threads as BackgroundTasks (0: every core).
    explicit PngReadAhead(std::vector<Request> requests, int threads = 0);
    PngReadAhead(const PngReadAhead&) = delete;
    PngReadAhead& operator=(const PngReadAhead&) = delete;

    // The outcome for path read with force8Bit: taken from ahead when it was
    // asked for there and not taken yet (waiting for it if need be), read
    // now otherwise. ahead may be null.
    static png_codec::ReadOutcome Read(PngReadAhead* ahead, const std::string& path, bool force8Bit);

    // Timings, in milliseconds: the longest decode among the pictures
    // taken so far, and the time the caller spent in Read waiting for pictures (running
    // unstarted decodes itself meanwhile).
    double longestDecodeMs() const;
    double takeMs() const { return m_takeMs; }

private:
    std::vector<BackgroundTasks::Task> decodeTasks();
    bool take(const std::string& path, bool force8Bit, png_codec::ReadOutcome& outcome);

    std::vector<Request> m_requests;
    std::vector<png_codec::ReadOutcome> m_outcomes;
    std::vector<bool> m_taken;
    std::vector<double> m_decodeMs;
    double m_takeMs = 0.0;
    // File buffers the decodes pass on to each other, at most one per
    // thread: a map's 60 files are read into a few buffers instead of each
    // into fresh memory.
    std::vector<image_io::FileBytes> m_fileBuffers;
    std::mutex m_fileBuffersMutex;
    // Last: destroying it first ends the tasks that write the outcomes.
    BackgroundTasks m_tasks;
};
