#include "image/png_plain_reader.h"

#include "image/image_io.h"
#include "image/png_codec.h"
#include "shared/progress_bar.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace png_plain {

namespace {

// As libpng's reader is limited (png_set_user_limits in png_format.cpp).
constexpr uint32_t kMaxSide = 16384;
constexpr uint32_t kMaxChunkLength = 0x7fffffffu;
constexpr size_t kChunkOverhead = 12; // length, type, CRC

inline uint32_t Be32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool ValidCrc(const unsigned char* chunk, uint32_t length)
{
    const uint32_t stored = Be32(chunk + 8 + length);
    return uint32_t(libdeflate_crc32(0, chunk + 4, size_t(length) + 4)) == stored;
}

struct DataChunk {
    size_t data = 0; // offset of the chunk's data in the file
    uint32_t length = 0;
};

// The image data chunks of a file laid out as header, data chunks, end
// marker, with valid CRCs and nothing after the end; empty otherwise.
std::vector<DataChunk> PlainDataChunks(const unsigned char* bytes, size_t size)
{
    std::vector<DataChunk> chunks;
    size_t position = 33; // signature and header
    while (size - position >= kChunkOverhead) {
        const unsigned char* chunk = bytes + position;
        const uint32_t length = Be32(chunk);
        if (length > kMaxChunkLength || length > size - position - kChunkOverhead) break;
        if (!ValidCrc(chunk, length)) break;
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0) {
            chunks.push_back({position + 8, length});
            position += kChunkOverhead + length;
            continue;
        }
        if (std::memcmp(chunk + 4, "IEND", 4) == 0 && length == 0 && position + kChunkOverhead == size) return chunks;
        break;
    }
    return {};
}

// The compressed stream of the data chunks in one piece. With one chunk
// that is the chunk itself; with several, they are moved together over
// the headers between them when the caller allows it (the gaps are kept
// for putting them back), or copied.
class JoinedStream {
public:
    JoinedStream(const unsigned char* bytes, unsigned char* rearrangeable, const std::vector<DataChunk>& chunks)
        : m_bytes(rearrangeable), m_chunks(chunks)
    {
        for (const DataChunk& chunk : chunks)
            m_size += chunk.length;
        if (chunks.size() == 1) {
            m_data = bytes + chunks[0].data;
            return;
        }
        if (!rearrangeable) {
            m_copy.reset(new (std::nothrow) unsigned char[m_size]);
            if (!m_copy) return;
            size_t at = 0;
            for (const DataChunk& chunk : chunks) {
                std::memcpy(m_copy.get() + at, bytes + chunk.data, chunk.length);
                at += chunk.length;
            }
            m_data = m_copy.get();
            return;
        }
        // Each gap is the CRC of one chunk and the length and type of the next.
        m_gaps.resize((chunks.size() - 1) * kChunkOverhead);
        size_t end = chunks[0].data + chunks[0].length;
        for (size_t i = 1; i < chunks.size(); ++i) {
            std::memcpy(m_gaps.data() + (i - 1) * kChunkOverhead, m_bytes + chunks[i].data - kChunkOverhead,
                        kChunkOverhead);
            std::memmove(m_bytes + end, m_bytes + chunks[i].data, chunks[i].length);
            end += chunks[i].length;
        }
        m_data = m_bytes + chunks[0].data;
        m_moved = true;
    }
    JoinedStream(const JoinedStream&) = delete;
    JoinedStream& operator=(const JoinedStream&) = delete;

    const unsigned char* data() const { return m_data; }
    size_t size() const { return m_size; }

    // Puts moved chunks back where they were, last first: each one moves
    // towards the end of the file, onto room the later ones have left.
    void restore()
    {
        if (!m_moved) return;
        size_t end = m_chunks[0].data + m_size;
        for (size_t i = m_chunks.size() - 1; i >= 1; --i) {
            end -= m_chunks[i].length;
            std::memmove(m_bytes + m_chunks[i].data, m_bytes + end, m_chunks[i].length);
            std::memcpy(m_bytes + m_chunks[i].data - kChunkOverhead, m_gaps.data() + (i - 1) * kChunkOverhead,
                        kChunkOverhead);
        }
        m_moved = false;
    }

private:
    unsigned char* m_bytes;
    const std::vector<DataChunk>& m_chunks;
    const unsigned char* m_data = nullptr;
    size_t m_size = 0;
    std::unique_ptr<unsigned char[]> m_copy;
    std::vector<unsigned char> m_gaps;
    bool m_moved = false;
};

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Undoes one row's filter: row = raw + prediction from the row to the
// left (bpp bytes back) and the row above (above: zeros for the first).
void Unfilter(unsigned filter, const unsigned char* __restrict raw, const unsigned char* __restrict above,
              unsigned char* __restrict row, size_t bytes, size_t bpp)
{
    switch (filter) {
    case 0:
        std::memcpy(row, raw, bytes);
        break;
    case 1:
        for (size_t i = 0; i < bpp; ++i)
            row[i] = raw[i];
        for (size_t i = bpp; i < bytes; ++i)
            row[i] = static_cast<unsigned char>(raw[i] + row[i - bpp]);
        break;
    case 2:
        for (size_t i = 0; i < bytes; ++i)
            row[i] = static_cast<unsigned char>(raw[i] + above[i]);
        break;
    case 3:
        for (size_t i = 0; i < bpp; ++i)
            row[i] = static_cast<unsigned char>(raw[i] + (above[i] >> 1));
        for (size_t i = bpp; i < bytes; ++i)
            row[i] = static_cast<unsigned char>(raw[i] + ((row[i - bpp] + above[i]) >> 1));
        break;
    default: // 4, the only other value a decode gets this far with
        for (size_t i = 0; i < bpp; ++i)
            row[i] = static_cast<unsigned char>(raw[i] + above[i]);
        for (size_t i = bpp; i < bytes; ++i) {
            const int a = row[i - bpp];
            const int b = above[i];
            const int c = above[i - bpp];
            const int pa = b > c ? b - c : c - b;
            const int pb = a > c ? a - c : c - a;
            const int pc = a + b > 2 * c ? a + b - 2 * c : 2 * c - a - b;
            const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            row[i] = static_cast<unsigned char>(raw[i] + predicted);
        }
        break;
    }
}

} // namespace

bool Decode(const unsigned char* bytes, size_t size, unsigned char* rearrangeable, bool force8Bit, float progress,
            png_codec::Picture& out)
{
    static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (!bytes || size < 33 + 2 * kChunkOverhead || std::memcmp(bytes, kSignature, 8) != 0) return false;
    const unsigned char* header = bytes + 8;
    if (Be32(header) != 13 || std::memcmp(header + 4, "IHDR", 4) != 0 || !ValidCrc(header, 13)) return false;
    const uint32_t width = Be32(header + 8);
    const uint32_t height = Be32(header + 12);
    const int depth = header[16];
    const int colorType = header[17];
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
    if (depth != 8 && depth != 16) return false;
    if (header[18] != 0 || header[19] != 0 || header[20] != 0) return false; // compression, filter, interlace
    const int channels = colorType == 0 ? 1 : colorType == 2 ? 3 : colorType == 6 ? 4 : 0;
    if (channels == 0) return false;

    const std::vector<DataChunk> chunks = PlainDataChunks(bytes, size);
    if (chunks.empty()) return false;
    uint64_t compressed = 0;
    for (const DataChunk& chunk : chunks)
        compressed += chunk.length;
    const size_t pixelBytes = size_t(channels) * size_t(depth / 8); // before any cut to 8 bits
    const size_t rawRow = size_t(width) * pixelBytes;
    const uint64_t filtered = (uint64_t(rawRow) + 1) * height;
    // The libpng reader refuses headers promising far more than the data
    // can hold before it allocates; those files go to it.
    if (filtered / 1100 > compressed + 1024) return false;
    const int outDepth = depth == 16 && !force8Bit ? 16 : 8;
    const int outPixel = channels * outDepth / 8;
    const uint64_t total = image_io::PixelBytes(width, height, outPixel);
    if (total == 0 || compressed < 7) return false;

    JoinedStream stream(bytes, rearrangeable, chunks);
    // A stream may declare a window smaller than 32 KiB; zlib then refuses
    // matches reaching further back, which libdeflate would follow. Such a
    // stream is taken only when its window covers all of the output.
    const unsigned windowBits = stream.data() ? (stream.data()[0] >> 4) + 8u : 0u;
    bool ok = stream.data() && (windowBits == 15 || (windowBits < 15 && (uint64_t(1) << windowBits) >= filtered));
    // The rows are inflated into the picture's own buffer, one filter byte
    // ahead of each row, and unfiltered into place front to back: a row
    // ends before the next row's raw bytes begin, so nothing is
    // overwritten before it was read.
    std::unique_ptr<unsigned char[]> pixels(ok ? image_io::AllocatePixels(std::max<uint64_t>(total, filtered))
                                               : nullptr);
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(pixels ? libdeflate_alloc_decompressor()
                                                                                   : nullptr);
    ok = decompressor != nullptr;
    if (ok) {
        size_t consumed = 0;
        ok = libdeflate_zlib_decompress_ex(decompressor.get(), stream.data(), stream.size(), pixels.get(),
                                           size_t(filtered), &consumed, nullptr) == LIBDEFLATE_SUCCESS &&
             consumed == stream.size();
    }
    for (uint64_t row = 0; ok && row < height; ++row)
        ok = pixels[row * (rawRow + 1)] <= 4;
    if (!ok) {
        stream.restore();
        return false;
    }

    // Two rows of unfiltered samples at full depth: the one being made and
    // the one above it.
    std::vector<unsigned char> rows(2 * rawRow);
    unsigned char* above = rows.data();
    unsigned char* current = rows.data() + rawRow;
    std::memset(above, 0, rawRow);
    const size_t outRow = size_t(width) * size_t(outPixel);
    const float step = progress != 0.0f ? progress / float(height) : 0.0f;
    for (size_t y = 0; y < height; ++y) {
        const unsigned char* raw = pixels.get() + y * (rawRow + 1);
        Unfilter(raw[0], raw + 1, above, current, rawRow, pixelBytes);
        unsigned char* target = pixels.get() + y * outRow;
        if (depth == 8) {
            std::memcpy(target, current, rawRow);
        } else if (outDepth == 16) {
            for (size_t i = 0; i < rawRow; i += 2) {
                target[i] = current[i + 1];
                target[i + 1] = current[i];
            }
        } else {
            for (size_t i = 0; i < outRow; ++i)
                target[i] = current[2 * i];
        }
        std::swap(above, current);
        if (step != 0.0f) ProgressBar_Add(step);
    }
    out.pixels.reset(pixels.release());
    out.width = int(width);
    out.height = int(height);
    out.bytesPerPixel = outPixel;
    return true;
}

} // namespace png_plain
