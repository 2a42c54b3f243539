/*
 * Checks that GetTintspread leaves the buffer untouched when no map is open, and also with a null
 * buffer, a negative size or a size of 1 << 20.
 */
#include "map/host_tintspread.h"

#include <gtest/gtest.h>

#include <vector>

#include "map/map_document.h"
#include "shared/services.h"

TEST(HostTintspread, LeavesTheBufferAloneWithoutAMapOrWithABadSize)
{
    std::vector<unsigned char> pixels(3 * 8 * 8, 42);
    ServiceOverride noMap(&Services::openMap, nullptr);
    GetTintspread(pixels.data(), 8, true, true, true);
    GetTintspread(nullptr, 8, true, true, true);
    GetTintspread(pixels.data(), -1, true, true, true);
    GetTintspread(pixels.data(), 1 << 20, true, true, true);
    for (unsigned char byte : pixels)
        ASSERT_EQ(byte, 42);
}
