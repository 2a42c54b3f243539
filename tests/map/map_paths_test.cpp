/*
 * Tests how picture paths stored in a map become full paths and back, how a map's name comes from
 * its file name, and how a folder setting becomes an absolute folder.
 */
#include "map/map_paths.h"

#include <gtest/gtest.h>

TEST(MapPaths, ResolveAndRelative)
{
    const char* map = "/home/ann/Maps/";
    const char* home = "/opt/glebora/";
    struct Case {
        const char* path;
        const char* resolved;
    } resolveCases[] = {
        {"[HOME]Data/Textures/default1.tga", "/opt/glebora/Data/Textures/default1.tga"},
        {"grass.png", "/home/ann/Maps/grass.png"},
        {"sub/grass.png", "/home/ann/Maps/sub/grass.png"},
        {"/usr/share/grass.png", "/usr/share/grass.png"},
        {"C:\\textures\\grass.png", "C:\\textures\\grass.png"},
        {"\\\\server\\share\\grass.png", "\\\\server\\share\\grass.png"},
    };
    // [HOME] expands to the program folder, Unix, drive-letter and UNC paths pass unchanged, and
    // any other path joins the map folder.
    for (const Case& c : resolveCases) EXPECT_EQ(ResolvePath(c.path, map, home), c.resolved) << c.path;

    struct Case2 {
        const char* path;
        const char* relative;
    } relativeCases[] = {
        {"/home/ann/Maps/grass.png", "grass.png"},
        {"/opt/glebora/Data/rock.tga", "[HOME]Data/rock.tga"},
        {"/elsewhere/rock.tga", "/elsewhere/rock.tga"},
        {"grass.png", "grass.png"},
    };
    // The map folder prefix is dropped, the program folder prefix becomes [HOME], and other paths
    // stay as they are.
    for (const Case2& c : relativeCases) EXPECT_EQ(RelativePath(c.path, map, home), c.relative) << c.path;
}

TEST(MapPaths, MapNameDropsOnlyTheLastExtension)
{
    struct Case {
        const char* file;
        const char* name;
    } cases[] = {
        {"island.map", "island"},
        {"island.v2.map", "island.v2"},
        {"/maps/island.map", "island"},
        {"noext", "noext"},
        {".hidden", ".hidden"},
    };
    // A name whose only dot leads it keeps that dot.
    for (const Case& c : cases) EXPECT_EQ(MapNameFromFileName(c.file), c.name) << c.file;
}

TEST(MapPaths, AbsoluteFolder)
{
    EXPECT_EQ(AbsoluteFolder("", "/opt/g/"), "/opt/g/");
    EXPECT_EQ(AbsoluteFolder("Maps/", "/opt/g/"), "/opt/g/Maps/");
    // A missing trailing slash is added to the base before joining, and to the result.
    EXPECT_EQ(AbsoluteFolder("Maps", "/opt/g"), "/opt/g/Maps/");
    EXPECT_EQ(AbsoluteFolder("/data/maps", "/opt/g/"), "/data/maps/");
}

