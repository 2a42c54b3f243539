#include "image/image_io.h"

#include "shared/regular_file.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace image_io {

namespace {

// Large buffers are touched once, front to back, right after they are
// allocated (a file read into them, rows decoded into them). Page by page
// that is one fault per 4 KiB, and on virtual machines each fault is an
// expensive trip out of the guest: the whole 2 MiB stretches inside the
// buffer are offered for huge pages first, so a 33 MB heightmap takes a
// few dozen faults instead of eight thousand. Only a hint: without huge
// pages the buffer works the same.
void AdviseHugePages(unsigned char* data, uint64_t bytes)
{
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    if (bytes < 2 * kHugePage) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// A buffer about to be written front to back at once is faulted in by one
// call instead of one trap per 4 KiB page (most picture buffers are too
// small for huge pages): the same pages cleared, at a fraction of the
// system time on a virtual machine. Only a hint: where the kernel does not
// know it, the pages fault in as they are written.
void Populate(unsigned char* data, uint64_t bytes)
{
    constexpr uintptr_t kPage = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kPage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

} // namespace

ReadStatus ReadWholeFile(const char* path, FileBytes& out)
{
    out.data.reset();
    out.size = 0;
    out.capacity = 0;
    const ReadStatus status = ReadWholeFileReusing(path, out);
    if (status != ReadStatus::Ok) {
        out.data.reset();
        out.capacity = 0;
    }
    return status;
}

ReadStatus ReadWholeFileReusing(const char* path, FileBytes& buffer)
{
    buffer.size = 0;
    // Never fopen: a FIFO would block it for good.
    std::FILE* file = OpenRegularFile(path);
    if (!file) return ReadStatus::CannotOpen;
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return ReadStatus::ReadFailed;
    }
    uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size > 2 * kMaxPixelBytes) {
        std::fclose(file);
        return ReadStatus::TooLarge;
    }
    // One spare byte so an empty file still gets a valid pointer.
    if (!buffer.data || buffer.capacity < size + 1) {
        buffer.data.reset();
        buffer.capacity = 0;
        Buffer data(new (std::nothrow) unsigned char[size + 1]);
        if (!data) {
            std::fclose(file);
            return ReadStatus::OutOfMemory;
        }
        AdviseHugePages(data.get(), size);
        Populate(data.get(), size);
        buffer.data = std::move(data);
        buffer.capacity = size + 1;
    }
    size_t got = std::fread(buffer.data.get(), 1, size, file);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || got != size) return ReadStatus::ReadFailed;
    buffer.size = got;
    return ReadStatus::Ok;
}

unsigned char* AllocatePixels(uint64_t bytes)
{
    if (bytes == 0 || bytes > kMaxPixelBytes) return nullptr;
    auto* pixels = new (std::nothrow) unsigned char[bytes];
    if (pixels) AdviseHugePages(pixels, bytes);
    if (pixels) Populate(pixels, bytes);
    return pixels;
}

uint64_t PixelBytes(int64_t width, int64_t height, int64_t bytesPerPixel)
{
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0) return 0;
    if (uint64_t(width) > kMaxSide || uint64_t(height) > kMaxSide || bytesPerPixel > 16) return 0;
    uint64_t bytes = uint64_t(width) * uint64_t(height) * uint64_t(bytesPerPixel);
    return bytes <= kMaxPixelBytes ? bytes : 0;
}

bool HasExtension(const char* fileName, const char* extension)
{
    if (!fileName) return false;
    const char* dot = std::strrchr(fileName, '.');
    return dot && strcasecmp(dot, extension) == 0;
}

} // namespace image_io
