// A fast reader for the plain PNG files the program writes itself: one
// whole-buffer inflate instead of libpng's row-by-row stream.
//
// It takes only non-interlaced grey, RGB and RGBA files of 8 or 16 bits
// whose chunks are the header, the image data and the end marker, each
// with a valid CRC and nothing after the end. Anything else (palettes,
// transparency chunks, text, interlacing, a damaged or short stream, extra
// data) is declined untouched, and the caller reads it with libpng, which
// says what is wrong in its own words. What it decodes is exactly what the
// libpng reader gives for the same file and force8Bit: 16-bit samples
// little-endian, or their high bytes when cut to 8 bits.
//
// One difference remains, for forged files only: libdeflate is a little
// more lenient than zlib about a few malformed Huffman codes, so a stream
// built that way, with its checksum and every CRC made right, decodes here
// where libpng would refuse it. A damaged file fails its CRCs first.
#pragma once

#include <cstddef>

namespace png_codec {
struct Picture;
}

namespace png_plain {

// Decodes the PNG in bytes[0, size) (signature included) into out and
// returns true, or returns false and leaves out empty. progress is spread
// over the rows on the progress bar as libpng's reader does (0: no bar).
//
// rearrangeable is null, or bytes itself when the caller lets the bytes be
// rearranged while decoding (which saves a copy of the compressed data):
// they are put back exactly as they were when the file is declined, and
// are unspecified after a successful decode.
bool Decode(const unsigned char* bytes, size_t size, unsigned char* rearrangeable, bool force8Bit, float progress,
            png_codec::Picture& out);

} // namespace png_plain
