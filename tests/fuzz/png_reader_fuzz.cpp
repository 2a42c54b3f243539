// Arbitrary bytes as a .png file.
//
// Random bytes rarely keep a chunk's CRC right, and a chunk with a wrong
// CRC never reaches the inflate and unfiltering of the fast reader: for
// half of the inputs every CRC is made right first. The fast reader is
// also checked against libpng alone: what it declines it leaves as it
// was, and what both decode is the same.
#include "../image/reference_png_reader.h"
#include "image/png_codec.h"
#include "image/png_plain_reader.h"
#include "image_fuzz_common.h"

#include <zlib.h>

#include <vector>

namespace {

void FixCrcs(std::vector<uint8_t>& bytes)
{
    size_t position = 8;
    while (bytes.size() >= 12 && position <= bytes.size() - 12) {
        const size_t length = size_t(bytes[position]) << 24 | size_t(bytes[position + 1]) << 16 |
                              size_t(bytes[position + 2]) << 8 | bytes[position + 3];
        if (length > bytes.size() - position - 12) return;
        const uLong crc = crc32(0, bytes.data() + position + 4, static_cast<uInt>(length + 4));
        for (int i = 0; i < 4; ++i)
            bytes[position + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        position += 12 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    if (size % 4 >= 2) FixCrcs(bytes);
    const bool force8Bit = size % 2 == 0;

    std::vector<uint8_t> scratch = bytes;
    png_codec::Picture picture;
    if (png_plain::Decode(scratch.data(), scratch.size(), scratch.data(), force8Bit, 0.0f, picture)) {
        const reference_png::Decoded reference = reference_png::Read(bytes.data(), bytes.size(), force8Bit);
        // libpng refuses a few deflate streams that are damaged in ways
        // only its zlib checks (and a stream with the right checksum over
        // them); everything both read must agree.
        if (reference.ok &&
            (reference.width != picture.width || reference.height != picture.height ||
             reference.bytesPerPixel != picture.bytesPerPixel ||
             std::memcmp(reference.pixels.data(), picture.pixels.get(), reference.pixels.size()) != 0)) {
            __builtin_trap();
        }
    } else if (scratch != bytes) {
        __builtin_trap();
    }
    return image_fuzz::Run(bytes.data(), bytes.size(), "fuzz.png");
}
