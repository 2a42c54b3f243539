/*
 * Checks that the extension is taken from the last path part only, with '/' or '\' as separators
 * and case kept, and that HasExtension matches regardless of case.
 */
#include "shared/file_extension.h"

#include <gtest/gtest.h>

TEST(FileExtension, ExtensionOfTheFilePartOnly)
{
    struct Case {
        const char* path;
        const char* extension;  // nullptr: none
    } cases[] = {
        {"/m/island.map", ".map"}, {"/m/island.v2.MAP", ".MAP"}, {"/m.d/island", nullptr},
        {"C:\\m.d\\island", nullptr}, {"island", nullptr},
    };
    for (const Case& c : cases) {
        // A dot in a folder name, as in "/m.d/island", gives no extension.
        const char* found = FileExtension(c.path);
        if (c.extension)
            EXPECT_STREQ(found, c.extension) << c.path;
        else
            EXPECT_EQ(found, nullptr) << c.path;
    }
    EXPECT_TRUE(HasExtension("/m/a.PNG", ".png"));
    EXPECT_FALSE(HasExtension("/m.png/a", ".png"));
}
