/*
 * Tests which files count as a map's own (the map file, its heightmap and its suffixed layer
 * pictures beside it), their summed size, and how a byte count is written as text.
 */
#include "map/map_files.h"

#include "../file_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class MapFilesTest : public ::testing::Test {
protected:
    file_test::ScratchFolder scratch{"glebora-map-files"};
    // Declared after scratch, so the reference binds to a folder that is already made.
    const fs::path& folder = scratch.path;
    std::string touch(const std::string& name, size_t bytes = 1)
    {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the path is returned.
        std::ofstream(folder / name, std::ios::binary) << std::string(bytes, 'x');
        return (folder / name).string();
    }
};

TEST_F(MapFilesTest, ListsTheMapFileAndItsPicturesOnly)
{
    touch("island.map", 100);
    touch("island.png", 20);
    touch("island_c0.png", 3);
    touch("island_c1.png", 3);
    touch("island_l.png", 4);
    touch("island2.png");      // another map's heightmap
    touch("island_extra.png"); // not a layer suffix
    const auto files = ExistingMapFiles((folder / "island.map").string());
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files.front(), (folder / "island.map").string());
    // The total is 100 + 20 + 3 + 3 + 4; the two pictures with other names add nothing.
    EXPECT_EQ(TotalFileSize(files), 130u);
    EXPECT_TRUE(ExistingMapFiles((folder / "none.map").string()).empty());
}

TEST_F(MapFilesTest, PicturesOfAMapBesideItBelongToIt)
{
    const std::string map = touch("island.map");
    struct Case {
        const char* name;
        bool owned;
    } cases[] = {
        {"island.png", true},     {"island_l.png", true}, {"island_dd3.png", true}, {"island_c.PNG", true},
        {"island_d12.png", true}, {"island.tga", false},  {"island.obj", false},    {"island_x.png", false},
        {"other.png", false},     {"other_l.png", false}, {"_l.png", false},
    };
    // An empty string means no map owns the file.
    for (const Case& c : cases)
        EXPECT_EQ(MapOwningFile((folder / c.name).string()), c.owned ? map : std::string()) << c.name;
}

TEST(FileSizeText, UsesTheLargestWholeUnit)
{
    EXPECT_EQ(FormatFileSize(0), "0 bytes");
    EXPECT_EQ(FormatFileSize(1023), "1023 bytes");
    EXPECT_EQ(FormatFileSize(1536), "1.5 KB");
    EXPECT_EQ(FormatFileSize(1503238553ull), "1.4 GB");
}

} // namespace
