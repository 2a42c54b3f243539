/*
 * Checks that png_plain::Decode, the fast path for plain PNG files, either gives exactly the
 * pixels that the libpng-based reference reader gives or declines and leaves its input bytes as
 * they were. Noise makes sample data and reference_png::Encode wraps it in files of every plain
 * layout. FastDecode then runs the fast reader twice, once with a buffer it may rearrange and once
 * with none. HandMadePng and FixCrc build files byte by byte so that a single defect can be
 * planted. The fast reader must decline each such file, and png_codec::ReadPng must then give the
 * same pixels or the same libpng message as the reference.
 */
#include "image/png_plain_reader.h"

#include "image/png_codec.h"
#include "image_test_util.h"
#include "reference_png_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using image_test::Fixture;
using image_test::ReadBytes;
using image_test::TempPath;
using image_test::WriteBytes;

// The output depends only on the seed, so a failing layout gives the same bytes on every run.
std::vector<unsigned char> Noise(size_t bytes, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> out(bytes);
    // Gentle ramps with noise, so every filter has something to predict.
    for (size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(i / 5 + random() % 23);
    return out;
}

// What the fast reader gives, with the bytes it may rearrange or with
// bytes it must not touch; empty when it declines.
reference_png::Decoded FastDecode(std::vector<unsigned char> bytes, bool force8Bit, bool rearrangeable)
{
    png_codec::Picture picture;
    reference_png::Decoded result;
    // A copy taken before decoding, so that a declined file can be checked byte for byte against
    // what was passed in.
    const std::vector<unsigned char> before = bytes;
    // With rearrangeable set, the file's own buffer is handed over as the one the reader may
    // reorder. Otherwise nullptr is passed and the caller's bytes must stay unchanged.
    result.ok =
        png_plain::Decode(bytes.data(), bytes.size(), rearrangeable ? bytes.data() : nullptr, force8Bit, 0.0f, picture);
    if (!result.ok) {
        EXPECT_TRUE(bytes == before) << "declined bytes are put back as they were";
        EXPECT_EQ(picture.pixels, nullptr);
        return result;
    }
    result.width = picture.width;
    result.height = picture.height;
    result.bytesPerPixel = picture.bytesPerPixel;
    // The byte count is taken from the decoded picture, not from the file. For example, 7 × 11
    // RGBA at 16 bits with force8Bit gives 7 × 11 × 4 = 308 bytes.
    const size_t size = size_t(picture.width) * picture.height * picture.bytesPerPixel;
    result.pixels.assign(picture.pixels.get(), picture.pixels.get() + size);
    return result;
}

// The reference is checked first, so a file libpng itself rejects reports libpng's message. The
// ASSERTs leave only this helper, and the calling loop goes on with its next case.
void ExpectSame(const reference_png::Decoded& fast, const reference_png::Decoded& reference)
{
    ASSERT_TRUE(reference.ok) << reference.message;
    ASSERT_TRUE(fast.ok);
    EXPECT_EQ(fast.width, reference.width);
    EXPECT_EQ(fast.height, reference.height);
    EXPECT_EQ(fast.bytesPerPixel, reference.bytesPerPixel);
    EXPECT_TRUE(fast.pixels == reference.pixels);
}

// Covers 3 colour types × 2 depths × 3 widths × 6 filter choices, which is 108 files. Each is
// decoded four ways: with and without force8Bit, and with and without a rearrangeable buffer.
// Width 1 leaves the Sub and Paeth filters no left neighbour after the first pixel.
TEST(PngPlainReader, DecodesEveryPlainLayoutAsLibpngDoes)
{
    struct Kind {
        int colorType;
        int channels;
    };
    const Kind kinds[] = {{PNG_COLOR_TYPE_GRAY, 1}, {PNG_COLOR_TYPE_RGB, 3}, {PNG_COLOR_TYPE_RGB_ALPHA, 4}};
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                           PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
    unsigned seed = 1;
    for (const Kind& kind : kinds)
        for (int depth : {8, 16})
            for (int width : {1, 7, 301})
                for (int filter : filters) {
                    SCOPED_TRACE(testing::Message() << "type " << kind.colorType << " depth " << depth << " width "
                                                    << width << " filters " << filter);
                    const int height = 11;
                    reference_png::Layout layout;
                    layout.colorType = kind.colorType;
                    layout.bitDepth = depth;
                    layout.filters = filter;
                    // Small data chunks: most files have several to join.
                    layout.dataChunkBytes = seed % 2 ? 97 : 8192;
                    const std::vector<unsigned char> pixels =
                        Noise(size_t(width) * height * kind.channels * depth / 8, seed++);
                    const std::vector<unsigned char> file = reference_png::Encode(pixels.data(), width, height, layout);
                    ASSERT_FALSE(file.empty());
                    for (bool force8Bit : {false, true}) {
                        const reference_png::Decoded reference =
                            reference_png::Read(file.data(), file.size(), force8Bit);
                        ExpectSame(FastDecode(file, force8Bit, true), reference);
                        ExpectSame(FastDecode(file, force8Bit, false), reference);
                    }
                }
}

// A PNG put together by hand around rows that are already filtered (each
// with its filter byte), deflated as one stream and cut into data chunks.
std::vector<unsigned char> HandMadePng(int width, int height, int colorType, const std::vector<unsigned char>& rows,
                                       size_t chunkBytes)
{
    // The eight-byte PNG signature that every file starts with.
    std::vector<unsigned char> out = {137, 80, 78, 71, 13, 10, 26, 10};
    // Writes one chunk: the length as four big-endian bytes, then the four-letter type and the
    // data, then a CRC-32 over the type and data (length + 4 bytes), also big-endian.
    auto chunk = [&out](const char* type, const unsigned char* data, size_t length) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<unsigned char>(length >> shift));
        const size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data, data + length);
        const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(length + 4));
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<unsigned char>(crc >> shift));
    };
    // Width and height go in as 32-bit big-endian values whose top two bytes are zero, so only
    // sizes up to 65535 fit. Then come bit depth 8, the colour type, and zero for compression,
    // filter method and interlace.
    const unsigned char header[13] = {0,
                                      0,
                                      static_cast<unsigned char>(width >> 8),
                                      static_cast<unsigned char>(width),
                                      0,
                                      0,
                                      static_cast<unsigned char>(height >> 8),
                                      static_cast<unsigned char>(height),
                                      8,
                                      static_cast<unsigned char>(colorType),
                                      0,
                                      0,
                                      0};
    chunk("IHDR", header, 13);
    // compressBound gives the worst-case size. compress2 then shrinks size to the length actually
    // written, which is what the chunk loop below splits.
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<unsigned char> stream(size);
    EXPECT_EQ(compress2(stream.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 6), Z_OK);
    // Cuts the single zlib stream into chunkBytes pieces, with a shorter last piece. For example,
    // a 1234-byte stream with 500 gives 500, 500 and 234.
    for (size_t at = 0; at < size; at += chunkBytes)
        chunk("IDAT", stream.data() + at, std::min<size_t>(chunkBytes, size - at));
    chunk("IEND", nullptr, 0);
    return out;
}

// Rebuilds the CRC of the chunk whose data starts at dataOffset.
void FixCrc(std::vector<unsigned char>& file, size_t dataOffset)
{
    // The length is read from the four bytes eight before the data. The CRC covers the type, which
    // sits four bytes before the data, plus the data itself.
    const size_t length = size_t(file[dataOffset - 8]) << 24 | size_t(file[dataOffset - 7]) << 16 |
                          size_t(file[dataOffset - 6]) << 8 | file[dataOffset - 5];
    const uLong crc = crc32(0, file.data() + dataOffset - 4, static_cast<uInt>(length + 4));
    for (int i = 0; i < 4; ++i)
        file[dataOffset + length + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
}

// Everything the fast reader does not take goes to libpng untouched, and
// the outcome (the pixels, or libpng's message) is exactly libpng's.
TEST(PngPlainReader, LeavesEverythingUnusualToLibpng)
{
    const int width = 40, height = 30;
    const size_t rowBytes = size_t(width) * 3;
    std::vector<unsigned char> rows;
    const std::vector<unsigned char> samples = Noise(rowBytes * height, 9);
    for (int y = 0; y < height; ++y) {
        // Filter byte 2 (Up) in front of every row. The samples are stored as they are, so they
        // get "unfiltered" against the row above; any bytes do for a valid file.
        rows.push_back(2);
        rows.insert(rows.end(), samples.begin() + y * rowBytes, samples.begin() + (y + 1) * rowBytes);
    }
    // Colour type 2 is RGB at 8 bits, with 500-byte data chunks, so the stream spans several
    // chunks.
    const std::vector<unsigned char> plain = HandMadePng(width, height, 2, rows, 500);
    ASSERT_TRUE(FastDecode(plain, true, true).ok) << "the hand-made file itself is plain";

    std::vector<unsigned char> badFilter = rows;
    // Each filtered row is rowBytes + 1 = 121 bytes, so this is the filter byte of row 17. The
    // value 5 lies outside the defined filter types 0 to 4.
    badFilter[(rowBytes + 1) * 17] = 5;
    std::vector<unsigned char> shortRows(rows.begin(), rows.end() - 10);
    std::vector<unsigned char> longRows = rows;
    longRows.insert(longRows.end(), 50, 0);
    std::vector<unsigned char> trailing = plain;
    trailing.push_back(0);
    std::vector<unsigned char> badCrc = plain;
    // Offset 33 is the 8-byte signature plus the 25-byte IHDR chunk. Adding 8 skips the first data
    // chunk's length and type, so the flipped bit lies inside its data and its CRC no longer
    // matches.
    badCrc[33 + 8 + 200] ^= 1;
    // The second data chunk damaged inside the stream, its CRC made right.
    std::vector<unsigned char> damagedStream = plain;
    // The first data chunk takes 12 + 500 bytes from offset 33, and 8 more skip the second chunk's
    // header, so second is the offset of that chunk's data.
    const size_t second = 33 + 12 + 500 + 8;
    damagedStream[second + 100] ^= 0x5a;
    FixCrc(damagedStream, second);
    // Rebuilds the file as signature and IHDR, then a 3-byte tEXt chunk (keyword "a", a zero
    // separator, the text "b", and a zeroed CRC that FixCrc fills in), then the rest of the plain
    // file.
    std::vector<unsigned char> withText(plain.begin(), plain.begin() + 33);
    const unsigned char text[] = {0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 0, 0, 0, 0};
    withText.insert(withText.end(), text, text + sizeof text);
    FixCrc(withText, 33 + 8);
    withText.insert(withText.end(), plain.begin() + 33, plain.end());
    // Default layout (RGB, 8 bits, Up filter) with Adam7 interlacing, so samples fit 40 × 30
    // exactly.
    reference_png::Layout interlacedLayout;
    interlacedLayout.interlaced = true;
    const std::vector<unsigned char> interlaced =
        reference_png::Encode(samples.data(), width, height, interlacedLayout);

    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"filter type 5", HandMadePng(width, height, 2, badFilter, 500)},
        {"rows missing", HandMadePng(width, height, 2, shortRows, 500)},
        {"rows to spare", HandMadePng(width, height, 2, longRows, 500)},
        {"bytes after the end", trailing},
        {"data CRC wrong", badCrc},
        {"stream damaged", damagedStream},
        {"cut short", std::vector<unsigned char>(plain.begin(), plain.end() - 20)},
        {"text chunk", withText},
        {"interlaced", interlaced},
        {"palette", ReadBytes(Fixture("png_palette4_im.png"))},
        {"palette, transparency", ReadBytes(Fixture("png_palette_trns_pillow.png"))},
        {"RGB, transparency", ReadBytes(Fixture("png_rgb_trns_pillow.png"))},
        {"grey and alpha", ReadBytes(Fixture("png_grey_alpha_pillow.png"))},
        {"1-bit grey", ReadBytes(Fixture("png_grey1_im.png"))},
        {"16-bit grey, interlaced", ReadBytes(Fixture("png_grey16_interlaced_im.png"))},
    };
    // ReadPng takes a path, so each case goes through one scratch file on disk.
    const std::string path = TempPath("unusual.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.bytes.size(), 8u);
        for (bool force8Bit : {false, true}) {
            // Both ways of calling the fast reader must decline. FastDecode also checks that the
            // bytes are untouched and that no pixels were handed out.
            EXPECT_FALSE(FastDecode(c.bytes, force8Bit, true).ok);
            EXPECT_FALSE(FastDecode(c.bytes, force8Bit, false).ok);
            WriteBytes(path, c.bytes);
            const png_codec::ReadOutcome read = png_codec::ReadPng(path.c_str(), force8Bit);
            const reference_png::Decoded reference = reference_png::Read(c.bytes.data(), c.bytes.size(), force8Bit);
            // The reference reader raises "layout" for any bit depth, colour type or transparency
            // chunk it does not convert itself, so there is no libpng outcome to compare with.
            if (!reference.ok && reference.message == "layout") {
                // Layouts only the program's reader converts (palettes,
                // transparency, grey with alpha): it still reads them.
                EXPECT_TRUE(read.ok);
                continue;
            }
            // Once either reader fails, the program's outcome must match libpng's both in success
            // and in the exact wording of the problem.
            ASSERT_EQ(read.ok, reference.ok) << read.problem << " / " << reference.message;
            if (reference.ok) {
                const size_t size = size_t(read.picture.width) * read.picture.height * read.picture.bytesPerPixel;
                EXPECT_TRUE(std::vector<unsigned char>(read.picture.pixels.get(), read.picture.pixels.get() + size) ==
                            reference.pixels);
            } else {
                EXPECT_EQ(read.problem, reference.message);
            }
        }
    }
    std::remove(path.c_str());
}

} // namespace
