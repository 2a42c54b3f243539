// Opening files for reading without hanging or reading without end.
//
// A FIFO named as a map, picture or settings file would block fopen()
// forever, and a device such as /dev/zero reads without end. Files are
// therefore opened with O_NONBLOCK (which never blocks on a FIFO), checked
// with fstat() to be regular files, and only then used, in blocking mode.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The largest text file (map file, settings) the program reads.
constexpr uint64_t kMaxTextFileBytes = 64ull << 20;

// Opens path for reading ("rb") when it is a regular file of at most
// maxBytes bytes (0: any size). Otherwise nullptr, and reason (when
// given) says why in words: the system's ("No such file or directory"),
// "it is not a regular file" or "it is too large".
std::FILE* OpenRegularFile(const char* path, std::string* reason = nullptr, uint64_t maxBytes = 0);
