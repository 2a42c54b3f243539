// Screenshot names: the next number after the largest one already there,
// counting only files named exactly "screenshot<n>.png".
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/screenshot.h"

namespace fs = std::filesystem;

namespace {

TEST(ScreenshotNames, NextNumberAfterTheLargestFile)
{
    const fs::path folder = fs::temp_directory_path() / ("glebora_shots_" + std::to_string(::getpid()));
    // folders are directories, not files: the directory screenshot9.png is ignored, so that case
    // gives 3. Leading zeros still read as the number, so screenshot010.png gives 11.
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        int next;
    } cases[] = {
        {{}, {}, 1},
        {{"screenshot1.png", "screenshot7.png"}, {}, 8},
        {{"screenshot2.png"}, {"screenshot9.png"}, 3},
        {{"screenshot-4.png", "myscreenshot5.png", "screenshot6.png.bak", "screenshotx.png", "Screenshot8.png"}, {}, 1},
        {{"screenshot010.png", "notes.txt"}, {}, 11},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty folder, so no file from the case before raises the
        // number.
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const std::string& name : c.files)
            std::ofstream(folder / name) << "x";
        for (const std::string& name : c.folders)
            fs::create_directories(folder / name);
        EXPECT_EQ(NextScreenshotNumber(folder.string()), c.next) << (c.files.empty() ? "" : c.files[0]);
    }
    // The folder is removed before the last check, so that check asks about a folder that no
    // longer exists.
    fs::remove_all(folder);
    EXPECT_EQ(NextScreenshotNumber(folder.string()), 1) << "a missing folder holds none";
}

} // namespace
