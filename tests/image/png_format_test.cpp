/*
 * Exercises the PNG path of Image: round trips of every layout, the byte order of 16-bit samples,
 * progress spreading, and failures on damaged or oversized input. Pictures made with Pattern are
 * saved through Image::Save and read back through Image::Load or LoadFromMemory, with
 * Force8BitDepth choosing whether 16-bit samples survive. Failures are checked through a
 * MessageRecorder: which cases show a box, with what text, and that a failed load leaves no pixels
 * and no file name. Header edits rewrite width and height along with the header CRC, so only the
 * size rules can refuse them.
 */
#include "image/image.h"

#include "image_test_util.h"
#include "shared/progress_bar.h"
#include "shared/services.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using image_test::ReadBytes;
using image_test::TempPath;

unsigned char* Pattern(int width, int height, int bytesPerPixel)
{
    // Returns a new[] buffer that is handed to the Image constructors below; byte i is i * 7 + i /
    // 13 cut to 8 bits, so i = 13 gives 92.
    auto* pixels = new unsigned char[size_t(width) * height * bytesPerPixel];
    for (size_t i = 0; i < size_t(width) * height * bytesPerPixel; ++i)
        pixels[i] = static_cast<unsigned char>(i * 7 + i / 13);
    return pixels;
}

// Every writable layout comes back byte for byte, at full depth.
TEST(PngFormat, RoundTripsEveryLayout)
{
    for (int bytesPerPixel : {1, 2, 3, 4, 6, 8}) {
        SCOPED_TRACE(bytesPerPixel);
        const int width = 37, height = 11;
        std::string path = TempPath("layout.png");
        Image written(Pattern(width, height, bytesPerPixel), width, height, bytesPerPixel, path.c_str());
        ASSERT_TRUE(written.Save());

        Image read;
        // Full depth is asked for because the default cuts 16-bit samples to 8, and the 2, 6 and 8
        // byte layouts would then not come back.
        read.Force8BitDepth(false);
        ASSERT_TRUE(read.Load(path.c_str()));
        EXPECT_EQ(read.m_width, width);
        EXPECT_EQ(read.m_height, height);
        EXPECT_EQ(read.m_bytesPerPixel, bytesPerPixel);
        EXPECT_EQ(read.m_colorType, written.m_colorType);
        EXPECT_EQ(std::memcmp(read.m_data, written.m_data, size_t(width) * height * bytesPerPixel), 0);
        std::remove(path.c_str());
    }
}

TEST(PngFormat, SixteenBitGreyIsLittleEndianInMemoryAndBigEndianInTheFile)
{
    std::string path = TempPath("grey16.png");
    auto* samples = new unsigned char[4]{0x34, 0x12, 0xCD, 0xAB}; // 0x1234, 0xABCD
    Image written(samples, 2, 1, 2, path.c_str());
    EXPECT_EQ(written.GetBitDepthPerChannel(), 16);
    ASSERT_TRUE(written.Save());

    std::vector<unsigned char> file = ReadBytes(path);
    ASSERT_GT(file.size(), 33u);
    // After 8 signature bytes, the header's length and type take 8 more and width and height 8
    // more, so byte 24 is the bit depth and 25 the colour type.
    EXPECT_EQ(file[24], 16); // IHDR bit depth
    EXPECT_EQ(file[25], 0);  // grey

    Image full;
    full.Force8BitDepth(false);
    ASSERT_TRUE(full.Load(path.c_str()));
    ASSERT_EQ(full.m_bytesPerPixel, 2);
    EXPECT_EQ(full.GetBitDepthPerChannel(), 16);
    EXPECT_EQ(full.m_data[0], 0x34);
    EXPECT_EQ(full.m_data[1], 0x12);
    EXPECT_EQ(full.m_data[3], 0xAB);

    Image cut; // the default forces 8-bit samples: the high byte stays
    ASSERT_TRUE(cut.Load(path.c_str()));
    ASSERT_EQ(cut.m_bytesPerPixel, 1);
    EXPECT_EQ(cut.m_data[0], 0x12);
    EXPECT_EQ(cut.m_data[1], 0xAB);
    std::remove(path.c_str());
}

// Reports an 800 x 600 client area and ignores every drawing call, so the progress bar can be
// created without a window.
class FakeDisplay : public ProgressDisplay {
public:
    bool clientSize(int& width, int& height) override
    {
        width = 800;
        height = 600;
        return true;
    }
    void showBar(int, int, int, int) override {}
    void moveBar(int) override {}
    void hideBar() override {}
};

TEST(PngFormat, ArmedProgressIsSpreadOverTheRowsAndConsumed)
{
    FakeDisplay display;
    ServiceOverride progress(&Services::progress, &display);
    ProgressBar_Create();
    std::string path = TempPath("progress.png");
    Image image(Pattern(3, 100, 1), 3, 100, 1, path.c_str());
    // The armed amount lives in the static Image::m_progressAmount, shared by every Image, which
    // is why the later read starts from zero.
    image.AddProgress(25.0f);
    image.AddProgress(25.0f); // replaces, does not add
    EXPECT_FLOAT_EQ(Image::m_progressAmount, 25.0f);
    ASSERT_TRUE(image.Save());
    // Saving spreads the 25 over the 100 rows and ends at 25; the load adds 10 more for 35, and a
    // failed open clears the armed 10 without moving the bar.
    EXPECT_NEAR(ProgressBar_Value(), 25.0f, 1e-3);
    EXPECT_EQ(Image::m_progressAmount, 0.0f);

    Image read;
    read.AddProgress(10.0f);
    ASSERT_TRUE(read.Load(path.c_str()));
    EXPECT_NEAR(ProgressBar_Value(), 35.0f, 1e-3);
    EXPECT_EQ(Image::m_progressAmount, 0.0f);

    read.AddProgress(10.0f); // consumed by a failed open as well
    EXPECT_FALSE(read.Load(TempPath("missing.png").c_str()));
    EXPECT_EQ(Image::m_progressAmount, 0.0f);
    EXPECT_NEAR(ProgressBar_Value(), 35.0f, 1e-3);
    ProgressBar_Destroy();
    std::remove(path.c_str());
}

} // namespace

namespace {

using image_test::MessageRecorder;

// A 64 x 64 three-byte picture saved and read back as bytes, the base that the corrupt cases edit.
std::vector<unsigned char> ValidPng()
{
    std::string path = TempPath("valid.png");
    Image image(Pattern(64, 64, 3), 64, 64, 3, path.c_str());
    EXPECT_TRUE(image.Save());
    std::vector<unsigned char> bytes = ReadBytes(path);
    std::remove(path.c_str());
    return bytes;
}

// Writes v high byte first, the order PNG uses for lengths, sizes and CRCs.
void PutBe32(std::vector<unsigned char>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

TEST(PngFormat, CorruptFilesFailCleanly)
{
    std::vector<unsigned char> good = ValidPng();
    ASSERT_GT(good.size(), 100u);
    std::vector<unsigned char> half(good.begin(), good.begin() + good.size() / 2);
    std::vector<unsigned char> badCrc = good;
    badCrc[40] ^= 0x55; // inside the image data
    std::vector<unsigned char> giant = good;
    // IHDR claiming 16000 x 16000 (768 MB) over the data of a 64 x 64
    // picture, with a valid CRC: refused before the buffer is allocated.
    PutBe32(giant, 16, 16000);
    PutBe32(giant, 20, 16000);
    // The header CRC sits after its 13 data bytes at offset 29 and covers the 17 bytes from offset
    // 12: the chunk type and the header data.
    PutBe32(giant, 29, uint32_t(crc32(0, giant.data() + 12, 17)));
    std::vector<unsigned char> signatureOnly(good.begin(), good.begin() + 8);
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool message;
    };
    // Only inputs that begin with the PNG signature get a box; empty input and a different
    // signature fail silently.
    const Case cases[] = {{"empty", {}, false},
                          {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, false},
                          {"signature only", signatureOnly, true},
                          {"cut in half", half, true},
                          {"damaged data", badCrc, true},
                          {"giant header", giant, true}};
    std::string giantMessage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageRecorder messages;
        Image image;
        EXPECT_FALSE(image.LoadFromMemory(c.bytes.data(), c.bytes.size(), "bad.png"));
        // A failed load must leave the Image empty: no pixel buffer and no file name.
        EXPECT_EQ(image.m_data, nullptr);
        EXPECT_EQ(image.m_fileName, nullptr);
        if (c.message) {
            ASSERT_EQ(messages.texts.size(), 1u);
            EXPECT_EQ(messages.texts[0].rfind("Incorrect PNG: bad.png: ", 0), 0u) << messages.texts[0];
            // Overwritten on each message case, so after the loop it holds the text of the last
            // case, the giant header.
            giantMessage = messages.texts[0];
        } else {
            EXPECT_TRUE(messages.texts.empty());
        }
    }
    // The 16000 x 16000 header is reported as data ending early, not as the invalid header that
    // 23000 x 23000 gets in the next test.
    EXPECT_EQ(giantMessage, "Incorrect PNG: bad.png: the file ends early");
}

// Headers and chunks that claim more than any use of a picture needs are
// refused from the header alone, before anything is allocated or decoded.
TEST(PngFormat, ChunkAndSizeBombsAreRefusedFromTheirHeaders)
{
    const std::vector<unsigned char> good = ValidPng();
    ASSERT_GT(good.size(), 100u);
    std::vector<unsigned char> wide = good;
    // 23000 x 23000 at 3 bytes a pixel is 1,587,000,000 bytes; with the CRC rewritten, the header
    // alone is refused.
    PutBe32(wide, 16, 23000);
    PutBe32(wide, 20, 23000);
    PutBe32(wide, 29, uint32_t(crc32(0, wide.data() + 12, 17)));
    // A text chunk after the header that claims almost 2 GB.
    std::vector<unsigned char> text(good.begin(), good.begin() + 33);
    // Length 0x7ffffff0, which is 2,147,483,632 bytes, followed by only five bytes of text, so the
    // chunk can be refused on its length.
    const unsigned char chunk[] = {0x7f, 0xff, 0xff, 0xf0, 't', 'E', 'X', 't', 'k', 'e', 'y', 0, 'v'};
    text.insert(text.end(), chunk, chunk + sizeof chunk);
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* message;
    } cases[] = {
        {"23000 x 23000", wide, "Incorrect PNG: bad.png: Invalid IHDR data"},
        {"2 GB text chunk", text, "Incorrect PNG: bad.png: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageRecorder messages;
        Image image;
        EXPECT_FALSE(image.LoadFromMemory(c.bytes.data(), c.bytes.size(), "bad.png"));
        ASSERT_EQ(messages.texts.size(), 1u);
        // The 2 GB case gives only the prefix, so its reason text is left open.
        EXPECT_EQ(messages.texts[0].rfind(c.message, 0), 0u) << messages.texts[0];
    }
}

TEST(PngFormat, WriterRefusesLayoutsItCannotDescribe)
{
    std::string path = TempPath("refused.png");
    Image mismatched(Pattern(4, 4, 3), 4, 4, 3, path.c_str());
    mismatched.m_colorType = Image::kRgba; // 3 bytes cannot be RGBA
    EXPECT_FALSE(mismatched.Save());
    // Five bytes per pixel has no PNG colour type; neither refusal may leave a file at path.
    Image fiveBytes(Pattern(4, 4, 5), 4, 4, 5, path.c_str());
    EXPECT_FALSE(fiveBytes.Save());
    EXPECT_FALSE(image_test::FileExists(path));
    // A folder that does not exist makes the file impossible to create, which Save must report as
    // false.
    Image noFolder(Pattern(4, 4, 3), 4, 4, 3, "/nonexistent-folder/x.png");
    EXPECT_FALSE(noFolder.Save());
}

} // namespace
