/*
 * Opens a file for reading only after fstat shows it is a regular file within the size limit,
 * reporting in words why it refused.
 */
#include "shared/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* OpenRegularFile(const char* path, std::string* reason, uint64_t maxBytes)
{
    auto refuse = [&](const char* why) -> std::FILE* {
        if (reason) *reason = why;
        return nullptr;
    };
    if (!path || !*path) return refuse("no file name was given");
    // O_NONBLOCK lets open return at once on a FIFO with no writer.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    struct stat info;
    if (fstat(fd, &info) != 0) {
        // errno is saved before close can change it.
        const int error = errno;
        close(fd);
        return refuse(std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return refuse(S_ISDIR(info.st_mode) ? "it is a folder, not a file" : "it is not a regular file");
    }
    if (maxBytes && static_cast<uint64_t>(info.st_size) > maxBytes) {
        close(fd);
        return refuse("it is too large");
    }
    // Blocking mode comes back so later reads wait normally.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the FILE owns fd and the caller's fclose closes it.
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        const int error = errno;
        close(fd);
        return refuse(std::strerror(error));
    }
    return file;
}
