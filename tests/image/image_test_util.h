// Helpers shared by the image tests.
#pragma once

#include "shared/message_box.h"
#include "shared/services.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace image_test {

// Builds the path of a picture in the images subfolder of the test data folder, which comes from a
// compile-time definition.
inline std::string Fixture(const char* name)
{
    return std::string(GLEBORA_TEST_DATA) + "/images/" + name;
}

inline std::string TempPath(const char* name)
{
    // The process id keeps tests that run side by side (ctest -j) out of
    // each other's files.
    return ::testing::TempDir() + "glebora_image_" + std::to_string(::getpid()) + "_" + name;
}

// Reads one byte at a time to end of file; a file that cannot be opened gives an empty vector, the
// same as an empty file.
inline std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::vector<unsigned char> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(file)) != EOF)
            bytes.push_back(static_cast<unsigned char>(c));
        std::fclose(file);
    }
    return bytes;
}

// Fails silently when the file cannot be created, so a caller only notices when a later read finds
// nothing.
inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// A file counts as existing only if it can be opened for reading.
inline bool FileExists(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file) std::fclose(file);
    return file != nullptr;
}

// Records every message box shown while it is alive.
class MessageRecorder : public MessagePresenter {
public:
    // A null caption or text is stored as an empty string, and every box answers Ok so code
    // waiting on a choice carries on.
    MessageAnswer present(const char* caption, const char* text, MessageIcon, MessageButtons) override
    {
        captions.emplace_back(caption ? caption : "");
        texts.emplace_back(text ? text : "");
        return MessageAnswer::Ok;
    }
    std::string last() const { return texts.empty() ? std::string() : texts.back(); }
    std::vector<std::string> captions;
    std::vector<std::string> texts;

private:
    ServiceOverride m_inUse{&Services::messages, this};
};

// The formulas of the fixture pictures (see tests/data/images/make_fixtures.sh).
struct Rgba {
    int r, g, b, a;
};
inline Rgba Pattern(int x, int y)
{
    // For example, pixel (1, 2) is {35, 90, 78, 255}, with blue (9 * 1 * 2 + 60) % 256 = 78.
    return {30 * x + 5, 40 * y + 10, (9 * x * y + 60) % 256, 255};
}
inline Rgba Few(int x, int y)
{
    static const Rgba kFew[12] = {{0, 0, 0, 255},     {255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                  {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}, {255, 255, 255, 255},
                                  {128, 0, 0, 255},   {0, 128, 0, 255},   {0, 0, 128, 255},   {128, 128, 128, 255}};
    // Index (x + 2y) mod 12 walks the 12 entries: (3, 1) picks entry 5, and each row starts two
    // entries later than the row above.
    return kFew[(x + 2 * y) % 12];
}
inline Rgba BlackWhite(int x, int y)
{
    int v = (x + y) % 2 == 0 ? 255 : 0;
    return {v, v, v, 255};
}
inline Rgba Grey(int x, int y)
{
    // Sixteen grey steps of 17 from 0 to 255; (1, 1) gives 17 * 4 = 68.
    int v = 17 * ((x + 3 * y) % 16);
    return {v, v, v, 255};
}
inline int Grey16(int x, int y)
{
    // A 16-bit sample value; (1, 1) gives 4369 + 1111 + 7 = 5487.
    return 4369 * x + 1111 * y + 7;
}
inline Rgba Rgba4x3(int x, int y)
{
    return {60 * x, 80 * y, 200, 50 + 60 * x};
}

} // namespace image_test
