// How the kernel backs the benchmarks' arrays.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace bench_memory {

// Kibibytes of transparent huge pages in the mapping that holds address,
// from /proc/self/smaps; -1 when that cannot be read.
inline long HugePageKiB(const void* address)
{
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return -1;
    const auto a = reinterpret_cast<uintptr_t>(address);
    char line[512];
    bool inside = false;
    long result = -1;
    while (std::fgets(line, sizeof line, f)) {
        // Mapping headers start "begin-end perms ..."; the field lines
        // after them start with a name and a colon.
        unsigned long begin = 0, end = 0;
        const char* dash = std::strchr(line, '-');
        const char* space = std::strchr(line, ' ');
        if (dash && space && dash < space && std::sscanf(line, "%lx-%lx ", &begin, &end) == 2) {
            inside = a >= begin && a < end;
            continue;
        }
        long kib = 0;
        if (inside && std::sscanf(line, "AnonHugePages: %ld kB", &kib) == 1) {
            result = kib;
            break;
        }
    }
    std::fclose(f);
    return result;
}

} // namespace bench_memory
