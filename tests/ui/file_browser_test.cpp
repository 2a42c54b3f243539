/*
 * Tests the file filter helpers and the FileBrowser model of the file dialog, using a scratch
 * folder on disk. The filter tests build filters from a description and a semicolon-separated
 * pattern list, then check matching and the default extension. The fixture gives each test its own
 * folder holding two subfolders, two map files, a text file and a dotted map file, and deletes it
 * afterwards. Each browser test builds a FileBrowser over that folder from a filter, a start
 * folder and a flag that is false when opening and true when saving. It then drives selection,
 * activation and typed names, and checks the listed entries, the current folder, the name and the
 * problem text.
 */
#include "ui/file_browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(FileFilter, PatternsAndDefaultExtension)
{
    // Matching ignores case and must match the whole name, so "island.map.bak" is rejected even
    // though it contains ".map".
    FileFilter maps = MakeFileFilter("Map Files (*.map)", "*.map");
    EXPECT_EQ(maps.defaultExtension, "map");
    EXPECT_TRUE(MatchesFilter(maps, "island.map"));
    EXPECT_TRUE(MatchesFilter(maps, "ISLAND.MAP"));
    EXPECT_FALSE(MatchesFilter(maps, "island.map.bak"));

    // The trailing semicolon yields no empty fourth pattern, so exactly three patterns remain.
    FileFilter images = MakeFileFilter("Images (*.tga;*.bmp;*.png)", "*.tga;*.bmp;*.png;");
    EXPECT_EQ(images.patterns.size(), 3u);
    EXPECT_TRUE(MatchesFilter(images, "a.bmp"));
    EXPECT_FALSE(MatchesFilter(images, "a.dds"));

    // The default extension comes from the first pattern, with or without a trailing semicolon.
    EXPECT_EQ(MakeFileFilter("PNG image (.png)", "*.png;").defaultExtension, "png");
    EXPECT_EQ(MakeFileFilter("Object (.obj)", "*.obj").defaultExtension, "obj");
}

TEST(FileFilter, DefaultExtensionOnlyWhenMissing)
{
    // The extension is added only when the last path part has none; the dot in "/m.d" does not
    // count, and an existing extension such as ".png" is kept even if it differs.
    EXPECT_EQ(WithDefaultExtension("/m/island", "map"), "/m/island.map");
    EXPECT_EQ(WithDefaultExtension("/m/island.map", "map"), "/m/island.map");
    EXPECT_EQ(WithDefaultExtension("/m.d/island", "tga"), "/m.d/island.tga");
    EXPECT_EQ(WithDefaultExtension("heights.png", "tga"), "heights.png");
}

class FileBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep concurrent runs and separate tests out of each
        // other's folders, and remove_all clears anything left behind.
        root =
            fs::temp_directory_path() / ("glebora-browser-" + std::to_string(::getpid()) + "-" +
                                         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root / "Maps");
        fs::create_directories(root / "archive");
        // b.map holds three bytes, the size checked later; "A.map" tests case-insensitive
        // ordering; ".hidden.map" matches the filter but must not be listed.
        std::ofstream(root / "b.map") << "xyz";
        std::ofstream(root / "A.map") << "x";
        std::ofstream(root / "notes.txt") << "x";
        std::ofstream(root / ".hidden.map") << "x";
    }
    void TearDown() override { fs::remove_all(root); }
    std::vector<std::string> names(const FileBrowser& browser)
    {
        std::vector<std::string> list;
        for (const BrowserEntry& entry : browser.entries())
            list.push_back(entry.name);
        return list;
    }
    fs::path root;
};

TEST_F(FileBrowserTest, ListsFoldersFirstThenMatchingFilesEachByName)
{
    FileBrowser open(MakeFileFilter("Map Files (*.map)", "*.map"), root.string(), false);
    // Order is "..", then folders, then matching files, each group sorted by name ignoring case;
    // index 4 is b.map with its 3 bytes.
    EXPECT_EQ(names(open), (std::vector<std::string>{"..", "archive", "Maps", "A.map", "b.map"}));
    EXPECT_EQ(open.entries()[4].size, 3u);
    EXPECT_NE(open.entries()[4].modified, 0);
    // An "All Files (*)" filter is appended after the given one; choosing it adds notes.txt but
    // still leaves out the dotted file.
    ASSERT_EQ(open.filters().size(), 2u);
    EXPECT_EQ(open.filters()[1].description, "All Files (*)");
    open.chooseFilter(1);
    EXPECT_EQ(names(open), (std::vector<std::string>{"..", "archive", "Maps", "A.map", "b.map", "notes.txt"}));
}

TEST_F(FileBrowserTest, ClickSelectsAndDoubleClickOpensOrAccepts)
{
    FileBrowser open(MakeFileFilter("Map Files (*.map)", "*.map"), root.string(), false);
    // Entries here are 0 "..", 1 "archive", 2 "Maps", 3 "A.map", 4 "b.map".
    open.select(2); // a folder: selected, not opened
    EXPECT_EQ(fs::path(open.folder()), root);
    EXPECT_EQ(open.name, "");
    open.select(4); // a file fills the name
    EXPECT_EQ(open.name, "b.map");
    // activate returns an empty string for a folder and enters it; for a file it returns the full
    // path.
    EXPECT_EQ(open.activate(2), ""); // double click on "Maps" opens it
    EXPECT_EQ(fs::path(open.folder()), root / "Maps");
    open.openParent(); // Backspace: back up, with "Maps" selected
    EXPECT_EQ(fs::path(open.folder()), root);
    EXPECT_EQ(open.entries()[static_cast<size_t>(open.selected())].name, "Maps");
    EXPECT_EQ(open.activate(3), (root / "A.map").string());
}

TEST_F(FileBrowserTest, ArrowsHomeAndEndMoveTheSelectionWithinTheList)
{
    FileBrowser open(MakeFileFilter("Map Files (*.map)", "*.map"), root.string(), false);
    // With nothing selected, any move selects entry 0; later moves and selectLast are clamped to
    // the range 0 to 4.
    open.moveSelection(1); // nothing selected: the first entry
    EXPECT_EQ(open.selected(), 0);
    open.moveSelection(-1);
    EXPECT_EQ(open.selected(), 0);
    open.selectLast();
    EXPECT_EQ(open.selected(), 4);
    open.moveSelection(10);
    EXPECT_EQ(open.selected(), 4);
    open.selectFirst();
    EXPECT_EQ(open.selected(), 0);
}

TEST_F(FileBrowserTest, TypedNamesAndPaths)
{
    FileBrowser open(MakeFileFilter("Map Files (*.map)", "*.map"), root.string(), false);
    // A typed name is resolved in the current folder, and the filter's extension is added when the
    // name has none; a missing file returns "" and sets problem.
    open.name = "b"; // typed without extension
    EXPECT_EQ(open.accept(), (root / "b.map").string());
    open.name = "missing.map";
    EXPECT_EQ(open.accept(), "");
    EXPECT_NE(open.problem.find("missing.map was not found"), std::string::npos);
    // A typed folder path opens that folder, so the following "../A.map" resolves from Maps back
    // to the root.
    open.name = (root / "Maps").string(); // a typed folder opens
    EXPECT_EQ(open.accept(), "");
    EXPECT_EQ(fs::path(open.folder()), root / "Maps");
    open.name = "../A.map";
    EXPECT_EQ(open.accept(), (root / "A.map").string());

    // The extension of the filter shown; another typed extension stays.
    FileBrowser save(MakeFileFilter("PNG image (.png)", "*.png;"), root.string(), true);
    // In save mode the file need not exist, so "heights" becomes heights.png and the typed ".tga"
    // is kept; a missing folder or an empty name returns "".
    save.name = "heights";
    EXPECT_EQ(save.accept(), (root / "heights.png").string());
    save.name = "heights.tga";
    EXPECT_EQ(save.accept(), (root / "heights.tga").string());
    save.name = "no-such-folder/heights";
    EXPECT_EQ(save.accept(), "");
    EXPECT_FALSE(save.problem.empty());
    save.name = "";
    EXPECT_EQ(save.accept(), "");
}
