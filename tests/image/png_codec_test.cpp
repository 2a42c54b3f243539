/*
 * Checks the PNG codec against a reference writer, against Image::Load and Image::Save, and
 * through its read-ahead. Writes must match the reference file byte for byte for every layout, and
 * refused layouts must leave no file behind. Reads must give what Image::Load gives with the same
 * depth setting, and problem text stays silent until ReportReadProblem shows it. PngReadAhead must
 * hand each forecast picture over once and read everything else directly. Each test writes its
 * files under TempPath and removes them at the end.
 */
#include "image/png_codec.h"

#include "image/image.h"
#include "image/png_read_ahead.h"
#include "image_test_util.h"
#include "reference_png_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using image_test::ReadBytes;
using image_test::TempPath;

// Smooth ramps with noise: rows that filter and compress like painted
// layers, long enough that zlib emits several blocks and libpng several
// data chunks.
std::vector<unsigned char> PaintedPixels(int width, int height, int bytesPerPixel, unsigned seed)
{
    // Each byte is (x + 2y) / 3 plus 40 per channel plus noise 0 to 8 from a seeded generator, cut
    // to 8 bits; at x = 3, y = 0, channel 1 it lies between 41 and 49, and the same seed always
    // gives the same picture.
    std::mt19937 random(seed);
    std::vector<unsigned char> pixels(size_t(width) * height * bytesPerPixel);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < bytesPerPixel; ++b)
                pixels[(size_t(y) * width + x) * bytesPerPixel + b] =
                    static_cast<unsigned char>((x + 2 * y) / 3 + b * 40 + static_cast<int>(random() % 9));
    return pixels;
}

TEST(PngCodec, WritesTheBytesOfTheReferenceWriterForEveryLayout)
{
    // These byte counts are the writable layouts; 0, 5, 7 and 9 are refused in the next test.
    for (int bytesPerPixel : {1, 2, 3, 4, 6, 8}) {
        SCOPED_TRACE(bytesPerPixel);
        const int width = 300, height = 170;
        // A different seed per layout keeps the six pictures apart.
        const std::vector<unsigned char> pixels = PaintedPixels(width, height, bytesPerPixel, 7u + bytesPerPixel);
        const std::string reference = TempPath("reference.png");
        const std::string written = TempPath("written.png");
        const std::string saved = TempPath("saved.png");
        ASSERT_TRUE(reference_png::Write(reference, pixels.data(), width, height, bytesPerPixel));
        ASSERT_TRUE(png_codec::WritePng(written.c_str(), pixels.data(), width, height, bytesPerPixel));
        // Rows made one at a time hold 16-bit samples as the file does.
        const std::string rows = TempPath("rows.png");
        // Layouts of 2, 6 and 8 bytes carry 16-bit samples, held low byte first in the buffer; the
        // loop below swaps each byte pair so the callback hands over high byte first.
        const bool wide = bytesPerPixel == 2 || bytesPerPixel == 6 || bytesPerPixel == 8;
        ASSERT_TRUE(png_codec::WritePngRows(rows.c_str(), width, height, bytesPerPixel, [&](int y, unsigned char* row) {
            const size_t rowBytes = size_t(width) * bytesPerPixel;
            std::memcpy(row, pixels.data() + y * rowBytes, rowBytes);
            for (size_t i = 0; wide && i + 1 < rowBytes; i += 2)
                std::swap(row[i], row[i + 1]);
        }));
        // The buffer is handed to Image and filled after construction, so the Image::Save path is
        // the third writer checked against the reference.
        Image image(new unsigned char[pixels.size()], width, height, bytesPerPixel, saved.c_str());
        std::memcpy(image.m_data, pixels.data(), pixels.size());
        ASSERT_TRUE(image.Save());

        const std::vector<unsigned char> expected = ReadBytes(reference);
        // Without this size check the comparisons below could pass on a file too small to split
        // its data across chunks.
        ASSERT_GT(expected.size(), 8192u * 2) << "too small to span several data chunks";
        EXPECT_TRUE(ReadBytes(written) == expected);
        EXPECT_TRUE(ReadBytes(saved) == expected);
        EXPECT_TRUE(ReadBytes(rows) == expected);
        std::remove(rows.c_str());
        std::remove(reference.c_str());
        std::remove(written.c_str());
        std::remove(saved.c_str());
    }
}

TEST(PngCodec, RefusesLayoutsWithoutAPngFormAndLeavesNoFile)
{
    const std::string path = TempPath("refused.png");
    std::remove(path.c_str());
    const unsigned char pixels[5 * 4 * 4] = {};
    // Each of these byte counts must fail before any file is made; a zero width and a null pixel
    // pointer below fail the same way.
    for (int bytesPerPixel : {0, 5, 7, 9}) {
        EXPECT_FALSE(png_codec::WritePng(path.c_str(), pixels, 4, 4, bytesPerPixel)) << bytesPerPixel;
        EXPECT_FALSE(image_test::FileExists(path));
    }
    EXPECT_FALSE(png_codec::WritePng(path.c_str(), pixels, 0, 4, 1));
    EXPECT_FALSE(png_codec::WritePng(path.c_str(), nullptr, 4, 4, 1));
    EXPECT_FALSE(image_test::FileExists(path));
}

TEST(PngCodec, ReadsAsImageLoadDoes)
{
    const int width = 64, height = 33;
    const std::vector<unsigned char> pixels = PaintedPixels(width, height, 2, 3);
    const std::string path = TempPath("read16.png");
    ASSERT_TRUE(png_codec::WritePng(path.c_str(), pixels.data(), width, height, 2));
    // A 2-byte grey picture is read at full depth and again cut to 8 bits, and size, layout and
    // every byte must match Image::Load with the same setting.
    for (bool force8Bit : {false, true}) {
        SCOPED_TRACE(force8Bit);
        Image image;
        image.Force8BitDepth(force8Bit);
        ASSERT_TRUE(image.Load(path.c_str()));
        png_codec::ReadOutcome read = png_codec::ReadPng(path.c_str(), force8Bit);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.picture.width, image.m_width);
        EXPECT_EQ(read.picture.height, image.m_height);
        EXPECT_EQ(read.picture.bytesPerPixel, image.m_bytesPerPixel);
        EXPECT_EQ(std::memcmp(read.picture.pixels.get(), image.m_data, image.GetDataSize()), 0);
    }
    std::remove(path.c_str());
}

// What Image::Load would put in its error box travels with the outcome
// and is shown only when the caller reports it.
TEST(PngCodec, ProblemsAreReportedByTheCallerInTheReadersWords)
{
    image_test::MessageRecorder messages;
    const std::string missing = TempPath("missing.png");
    std::remove(missing.c_str());
    const std::string damaged = TempPath("damaged.png");
    const std::vector<unsigned char> pixels = PaintedPixels(40, 40, 3, 5);
    ASSERT_TRUE(png_codec::WritePng(damaged.c_str(), pixels.data(), 40, 40, 3));
    std::vector<unsigned char> bytes = ReadBytes(damaged);
    // Keeping only the first half leaves the signature and header intact with the data cut off,
    // which is the case that gets a message.
    bytes.resize(bytes.size() / 2);
    image_test::WriteBytes(damaged, bytes);
    const std::string notPng = TempPath("not.png");
    // Bytes without the PNG signature, so the reader refuses them as another format.
    image_test::WriteBytes(notPng, {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0});

    const png_codec::ReadOutcome outcomes[] = {png_codec::ReadPng(missing.c_str(), true),
                                               png_codec::ReadPng(damaged.c_str(), true),
                                               png_codec::ReadPng(notPng.c_str(), true)};
    EXPECT_TRUE(messages.texts.empty()) << "nothing is shown while reading";
    for (const png_codec::ReadOutcome& outcome : outcomes)
        EXPECT_FALSE(outcome.ok);
    // Only outcomes[1], the damaged file, produces a box; the other two are reported first to show
    // they stay silent.
    png_codec::ReportReadProblem(missing.c_str(), outcomes[0]);
    png_codec::ReportReadProblem(notPng.c_str(), outcomes[2]);
    EXPECT_TRUE(messages.texts.empty()) << "missing files and other formats fail silently";
    png_codec::ReportReadProblem(damaged.c_str(), outcomes[1]);
    ASSERT_EQ(messages.texts.size(), 1u);
    // rfind from position 0 returns 0 only when the text begins with the given prefix, so the
    // reason after the path may be anything.
    EXPECT_EQ(messages.texts[0].rfind("Incorrect PNG: " + damaged + ": ", 0), 0u) << messages.texts[0];

    // Image::Load says the same.
    Image image;
    EXPECT_FALSE(image.Load(damaged.c_str()));
    ASSERT_EQ(messages.texts.size(), 2u);
    EXPECT_EQ(messages.texts[1], messages.texts[0]);
    std::remove(damaged.c_str());
    std::remove(notPng.c_str());
}

TEST(PngReadAhead, HandsOverEachRequestOnceAndReadsAnythingElseDirectly)
{
    std::vector<std::string> paths;
    std::vector<std::vector<unsigned char>> pictures;
    // 8-bit layouts: they read back the same with force8Bit set.
    const int layouts[] = {1, 3, 4, 1, 3, 4};
    for (int i = 0; i < 6; ++i) {
        paths.push_back(TempPath(("ahead" + std::to_string(i) + ".png").c_str()));
        pictures.push_back(PaintedPixels(50 + i, 20, layouts[i], 11u * i));
        ASSERT_TRUE(png_codec::WritePng(paths[i].c_str(), pictures[i].data(), 50 + i, 20, layouts[i]));
    }
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        // Every other picture is forecast, one of them at the wrong depth.
        PngReadAhead ahead({{paths[0], true}, {paths[2], true}, {paths[4], false}}, threads);
        // Path 0 is read twice, so the second read finds its forecast already handed over; paths
        // 1, 3 and 5 were never forecast at all.
        for (int i : {4, 3, 2, 1, 0, 5, 0}) {
            png_codec::ReadOutcome read = PngReadAhead::Read(&ahead, paths[i], true);
            ASSERT_TRUE(read.ok) << i;
            // Widths 50 to 55 tell the six pictures apart, so a picture handed to the wrong path
            // fails here.
            EXPECT_EQ(read.picture.width, 50 + i);
            EXPECT_EQ(std::memcmp(read.picture.pixels.get(), pictures[i].data(), pictures[i].size()), 0) << i;
        }
    }
    // With no read-ahead, Read reads the file directly.
    png_codec::ReadOutcome direct = PngReadAhead::Read(nullptr, paths[1], true);
    EXPECT_TRUE(direct.ok);
    for (const std::string& path : paths)
        std::remove(path.c_str());
}

// Dropping a read-ahead whose pictures nobody took stops it cleanly.
TEST(PngReadAhead, CanBeDroppedWithPicturesUntaken)
{
    const std::string path = TempPath("untaken.png");
    const std::vector<unsigned char> pixels = PaintedPixels(200, 200, 4, 1);
    ASSERT_TRUE(png_codec::WritePng(path.c_str(), pixels.data(), 200, 200, 4));
    {
        // Twelve requests for one file on three threads; only one is taken, and the destructor at
        // the end of the block must stop with the other eleven untaken.
        PngReadAhead ahead(std::vector<PngReadAhead::Request>(12, {path, true}), 3);
        EXPECT_TRUE(PngReadAhead::Read(&ahead, path, true).ok);
    }
    std::remove(path.c_str());
}

} // namespace
