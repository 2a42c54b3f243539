// FileWrite and WriteFiles: the files of one save, written on every core.
//
// A map save is a few dozen independent pictures, nearly all of its time
// spent compressing them. Each file is one task (BackgroundTasks), the
// largest first so the cores finish together. Staging and the failure
// record stay on the calling thread: every target is staged in the
// transaction before the first task starts, and failures are recorded in
// list order once all have run, so the failure the user hears about is
// the first in the list, as if the files had been written one by one.
//
// The write functions run on any thread (see BackgroundTasks for what
// they must not touch) and read only data that stays unchanged until
// WriteFiles returns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class FileTransaction;

struct FileWrite {
    // The file this write makes or replaces.
    std::string target;
    // Writes the file to path (the staged name, or target itself without a
    // transaction). False when it could not, with errno set to why when
    // the system knows.
    std::function<bool(const std::string& path)> write;
    // About how many bytes of data it writes before compression: larger
    // writes start first, and the progress moves by this share.
    uint64_t weight = 1;
    // A hash of everything that decides the bytes write puts in the file
    // (ContentHash of the pixels, their size and format...): a save may
    // leave a file alone that it wrote with an equal hash, as long as
    // nobody touched it since (SavedFiles). Empty: always written.
    std::function<uint64_t()> fingerprint;
};

// Each write's fingerprint, computed on every core as BackgroundTasks
// (threads 0: every core); 0 for a write without one, so a hash that
// happens to be 0 only costs a rewrite.
std::vector<uint64_t> Fingerprints(const std::vector<FileWrite>& files, int threads = 0);

// How long each file's task took (wall time on the thread that ran it),
// in the order of the list, and how long the files of a transaction still
// took to reach the disk after the last was written; for timings.
struct FileWriteTimes {
    std::vector<double> ms;
    double flushWaitMs = 0.0;
};

// Writes every file; true when all were written. With a transaction the
// files go to their staged names, the first failure in list order is
// recorded there (FileTransaction::fail), and each finished file is flushed
// to the disk on a thread of its own while the cores compress the others,
// so the commit's flush finds little left to wait for; a file whose flush
// fails has failed.
// threads as BackgroundTasks (0: every core). progress, when given, is
// called on the calling thread with the fraction 0..1 of the weight
// written so far. times, when given, receives each file's task time.
bool WriteFiles(const std::vector<FileWrite>& files, FileTransaction* transaction, int threads = 0,
                const std::function<void(double)>& progress = {}, FileWriteTimes* times = nullptr);
