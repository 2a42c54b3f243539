/*
 * Tests TextureLayer, which holds a square picture as a grid of equal square tiles whose
 * neighbours share their border pixels, one texture per tile, saved as one PNG per tile. setGrid
 * gives the number of grid points per side and the number of divisions, and it comes before create
 * or load size the tiles. split and assemble convert between the whole picture and the tiles.
 * snapshot, growSnapshot and restore copy rectangles chosen in grid cells, and colourAt samples
 * the picture at map coordinates. RecordingUploader records uploads, deletions and read-backs so
 * the tests can count texture work per tile.
 */
#include "texturing/texture_layer.h"

#include "image/image.h"
#include "shared/grid_rect.h"

#include "layer_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

using namespace layer_test;
namespace fs = std::filesystem;

namespace {

// Tiles are stored row by row, tileSize pixels wide with bytesPerPixel bytes each; with 32-pixel
// tiles of 3 bytes, pixel (1, 2) starts at (2 × 32 + 1) × 3 = 195. The size_t cast keeps the row
// product out of int.
const uint8_t* PixelAt(const TextureLayer& layer, int index, int u, int v)
{
    return layer.tile(index) + (static_cast<size_t>(v) * layer.tileSize() + u) * layer.bytesPerPixel();
}

} // namespace

TEST(TextureLayer, TileLayoutFollowsSizeAndDivisions)
{
    // In each case the tile size is the size shifted right by the divisions, there are 4^divisions
    // tiles, and the layer loses one pixel per shared border. For example, 1024 with two divisions
    // gives 256-pixel tiles and 4 × 256 − 3 = 1021; 513 with one division gives 256 and 511.
    struct Case {
        int size, divisions, tileSize, layerSize, tiles;
    } cases[] = {{512, 0, 512, 512, 1}, {1024, 2, 256, 1021, 16}, {513, 1, 256, 511, 4}, {4096, 2, 1024, 4093, 16}};
    for (const Case& c : cases) {
        // The trace value joins size and divisions, so 10242 marks size 1024 with two divisions.
        SCOPED_TRACE(c.size * 10 + c.divisions);
        TextureLayer layer;
        layer.setGrid(257, c.divisions);
        layer.create(c.size, 3);
        EXPECT_EQ(layer.tileSize(), c.tileSize);
        EXPECT_EQ(layer.layerSize(), c.layerSize);
        EXPECT_EQ(layer.tileCount(), c.tiles);
        // A newly created layer starts with every byte at 255.
        const std::vector<uint8_t> white(layer.tileBytes(), 255);
        for (int i = 0; i < layer.tileCount(); ++i)
            EXPECT_EQ(TileCopy(layer, i), white);
    }
}

TEST(TextureLayer, CreateUploadsEveryTileOnceAndReleaseDeletesTextures)
{
    RecordingUploader gpu;
    TextureLayer layer;
    // 129 points with two divisions give 16 tiles. Each must get a non-zero texture name uploaded
    // exactly once, and release must delete all 16 and leave the layer without tiles.
    layer.setGrid(129, 2);
    layer.create(256, 4);
    ASSERT_EQ(gpu.uploads.size(), 16u);
    for (const auto& [name, count] : gpu.uploads) {
        EXPECT_NE(name, 0u);
        EXPECT_EQ(count, 1);
    }
    layer.release();
    EXPECT_EQ(gpu.deleted, 16);
    EXPECT_FALSE(layer.hasTiles());
}

TEST(TextureLayer, SplitSharesBordersAndAssembleGivesTheWholeBack)
{
    for (int divisions : {0, 1, 2}) {
        SCOPED_TRACE(divisions);
        TextureLayer layer;
        layer.setGrid(129, divisions);
        layer.create(128, 3);
        // The whole picture is layerSize pixels square: 128, 127 and 125 for zero, one and two
        // divisions, with tiles of 128, 64 and 32.
        const size_t bytes = static_cast<size_t>(layer.layerSize()) * layer.layerSize() * 3;
        std::vector<uint8_t> whole(bytes);
        // Seeding with the division count gives the same bytes on every run.
        std::mt19937 random(divisions);
        for (uint8_t& b : whole)
            b = static_cast<uint8_t>(random());
        layer.split(whole.data());

        // Column T-1 of tile j is column 0 of tile j + 1, and so on.
        const int T = layer.tileSize(), D = layer.tilesPerSide();
        // Only horizontal neighbours within a tile row are compared; tile i × D + j + 1 is the
        // right-hand neighbour of tile i × D + j.
        for (int i = 0; i < D; ++i)
            for (int j = 0; j + 1 < D; ++j)
                for (int v = 0; v < T; ++v)
                    ASSERT_EQ(std::memcmp(PixelAt(layer, i * D + j, T - 1, v), PixelAt(layer, i * D + j + 1, 0, v), 3),
                              0);

        uint8_t* assembled = layer.assemble();
        ASSERT_NE(assembled, nullptr);
        EXPECT_EQ(std::memcmp(assembled, whole.data(), bytes), 0);
        // With a single tile, assemble hands back the tile's own buffer rather than a separate
        // one, and releaseAssembled is called in both cases.
        EXPECT_EQ(assembled == layer.tile(0), D == 1);
        layer.releaseAssembled(assembled);
    }
}

TEST(TextureLayer, ReplaceFromSplitsAndReuploads)
{
    RecordingUploader gpu;
    TextureLayer layer;
    // 65 points, one division and size 64 give four 32-pixel tiles and a 63-pixel layer of one
    // byte per pixel.
    layer.setGrid(65, 1);
    layer.create(64, 1);
    uint8_t* whole = layer.assemble();
    std::memset(whole, 7, static_cast<size_t>(layer.layerSize()) * layer.layerSize());
    // Clearing the recorder leaves only the uploads done by replaceFrom, which must be one per
    // tile.
    gpu.clear();
    layer.replaceFrom(whole);
    layer.releaseAssembled(whole);
    EXPECT_EQ(gpu.totalUploads(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(layer.tile(i)[0], 7);
}

TEST(TextureLayer, FillStoresTheValueLittleEndian)
{
    TextureLayer layer;
    layer.setGrid(65, 1);
    layer.create(64, 4);
    // The check reads the last pixel (31, 31) of every tile, so the fill must reach the end of
    // each tile. It must also lay 0x44332211 out as 11 22 33 44 in memory order.
    layer.fill(0x44332211u);
    for (int i = 0; i < layer.tileCount(); ++i) {
        const uint8_t* last = PixelAt(layer, i, 31, 31);
        EXPECT_EQ(last[0], 0x11);
        EXPECT_EQ(last[1], 0x22);
        EXPECT_EQ(last[2], 0x33);
        EXPECT_EQ(last[3], 0x44);
    }
}

TEST(TextureLayer, SaveAndLoadRoundTripForEveryDivision)
{
    ScratchFolder folder;
    struct Case {
        int divisions, bytes;
        LayerFormat format;
    } cases[] = {{0, 3, LayerFormat::Colour},
                 {1, 4, LayerFormat::Mask},
                 {2, 1, LayerFormat::Lightmap},
                 {2, 3, LayerFormat::Lightmap}};
    for (const Case& c : cases) {
        // The trace value joins divisions and bytes per pixel, so 21 and 23 mark the two lightmap
        // cases.
        SCOPED_TRACE(c.divisions * 10 + c.bytes);
        TextureLayer layer(c.format);
        layer.setGrid(129, c.divisions);
        layer.create(128, c.bytes);
        FillRandom(layer, static_cast<unsigned>(c.bytes));
        std::string base = folder.base("m_c");
        layer.setFileName(base.c_str());
        ASSERT_TRUE(layer.save());
        // "%s.png" for one tile, "%s%i.png" by tile index otherwise.
        if (c.divisions == 0) {
            EXPECT_TRUE(fs::exists(base + ".png"));
            EXPECT_FALSE(fs::exists(base + "0.png"));
        } else {
            for (int i = 0; i < layer.tileCount(); ++i)
                EXPECT_TRUE(fs::exists(base + std::to_string(i) + ".png"));
        }

        // A fresh layer of the same format and grid must find the byte count from the files alone,
        // as load receives only the name and the size.
        TextureLayer loaded(c.format);
        loaded.setGrid(129, c.divisions);
        ASSERT_TRUE(loaded.load(base.c_str(), 128));
        EXPECT_EQ(loaded.bytesPerPixel(), c.bytes);
        ASSERT_EQ(loaded.tileCount(), layer.tileCount());
        for (int i = 0; i < layer.tileCount(); ++i)
            EXPECT_EQ(TileCopy(loaded, i), TileCopy(layer, i));
        // Emptying the folder keeps one case's files from satisfying the existence checks of the
        // next case.
        fs::remove_all(folder.path);
        fs::create_directories(folder.path);
    }
}

TEST(TextureLayer, LoadRefusesMissingWrongSizeAndWrongPixelTiles)
{
    ScratchFolder folder;
    // Masks need four bytes per pixel and refuse anything else. Colour layers take one or four
    // bytes with a conversion message, lightmaps take three silently and four with a conversion,
    // and a wrong picture size is refused with a message naming it.
    struct Case {
        const char* name;
        LayerFormat format;
        int pictureSize, pictureBytes;
        bool writeAll; // false: tile 3 missing
        bool loads;
        const char* message; // nullptr: silent
    } cases[] = {
        {"missing tile", LayerFormat::Colour, 32, 3, false, false, nullptr},
        {"wrong tile size", LayerFormat::Colour, 64, 3, true, false, "64 x 64"},
        {"mask saved without alpha", LayerFormat::Mask, 32, 3, true, false, "bytes per pixel"},
        {"mask saved as grey", LayerFormat::Mask, 32, 1, true, false, "bytes per pixel"},
        {"colour saved with alpha", LayerFormat::Colour, 32, 4, true, true, "converted"},
        {"colour saved as grey", LayerFormat::Colour, 32, 1, true, true, "converted"},
        {"coloured lightmap", LayerFormat::Lightmap, 32, 3, true, true, nullptr},
        {"lightmap with alpha", LayerFormat::Lightmap, 32, 4, true, true, "converted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        // Each case writes under its own name, so files from an earlier case cannot stand in for a
        // missing tile.
        std::string base = folder.base(c.name);
        for (int i = 0; i < 4; ++i) {
            // Grid 65 with one division expects four 32-pixel tiles named base0.png to base3.png,
            // here written with the value 90.
            if (c.writeAll || i != 3) {
                ASSERT_TRUE(WritePicture(base + std::to_string(i) + ".png", c.pictureSize, c.pictureBytes, 90));
            }
        }
        TextureLayer layer(c.format);
        layer.setGrid(65, 1);
        EXPECT_EQ(layer.load(base.c_str(), 64), c.loads);
        EXPECT_EQ(layer.hasTiles(), c.loads);
        if (c.message) {
            EXPECT_TRUE(messages.mentions(c.message)) << (messages.messages.empty() ? "" : messages.messages[0]);
        } else {
            EXPECT_TRUE(messages.messages.empty());
        }
        if (c.loads) {
            // Every layer that loads ends with three bytes per pixel, so grey pictures are widened
            // and four-byte ones narrowed; the 90 must survive at the last pixel of tile 3.
            EXPECT_EQ(layer.bytesPerPixel(), 3);
            EXPECT_EQ(PixelAt(layer, 3, 31, 31)[0], 90);
        }
    }
}

TEST(TextureLayer, CorruptTileFileFallsBackWithAMessage)
{
    ScratchFolder folder;
    MessageRecorder messages;
    std::string base = folder.base("bad_c");
    // With no divisions the single tile file is base.png, without an index.
    std::FILE* file = std::fopen((base + ".png").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The file begins like a PNG but continues as plain text, so it is found yet cannot be
    // decoded.
    std::fputs("\x89PNG\r\n\x1a\n truncated", file);
    std::fclose(file);
    TextureLayer layer(LayerFormat::Colour);
    layer.setGrid(65, 0);
    EXPECT_FALSE(layer.load(base.c_str(), 64));
    EXPECT_TRUE(messages.mentions("cannot be read"));
}

TEST(TextureLayer, ColourAtReadsTheTileUnderThePointAndTheLastTileAtTheEdge)
{
    // N = 65, two divisions: P = 16 cells per tile, T = 32 pixels per tile.
    TextureLayer layer(LayerFormat::Colour);
    // 65 points give 64 cells. Two divisions give 16 cells per tile side, and with size 128 there
    // are 32 pixels per tile, so one cell spans two pixels.
    layer.setGrid(65, 2);
    layer.create(128, 3);
    const int T = layer.tileSize();
    ASSERT_EQ(T, 32);
    // Every pixel encodes its tile and position.
    for (int i = 0; i < layer.tileCount(); ++i)
        for (int v = 0; v < T; ++v)
            for (int u = 0; u < T; ++u) {
                // Red holds the tile index, green the column u and blue the row v, so each sample
                // shows exactly where it was read.
                uint8_t* p = layer.tile(i) + (static_cast<size_t>(v) * T + u) * 3;
                p[0] = static_cast<uint8_t>(i);
                p[1] = static_cast<uint8_t>(u);
                p[2] = static_cast<uint8_t>(v);
            }
    // x selects the column and z the row. (8, 4.5) lands on pixels 16 and 9 of tile 0, while x =
    // 16 is already tile 1 at u 0, so a shared border point belongs to the later tile. x = 64
    // clamps to u 31 of the last tile column, and points below 0 or past 64 return false.
    struct Case {
        float x, z;
        bool inside;
        int tile, u, v;
    } cases[] = {
        {0.0f, 0.0f, true, 0, 0, 0},      {8.0f, 4.5f, true, 0, 16, 9},     {16.0f, 0.0f, true, 1, 0, 0},
        {63.9f, 63.9f, true, 15, 31, 31}, {64.0f, 64.0f, true, 15, 31, 31}, {64.0f, 10.0f, true, 3, 31, 20},
        {-0.01f, 5.0f, false, 0, 0, 0},   {5.0f, 64.01f, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 1000 + c.z);
        // −1 marks any channel that colourAt leaves unwritten.
        float rgba[4] = {-1, -1, -1, -1};
        ASSERT_EQ(layer.colourAt(c.x, c.z, rgba), c.inside);
        if (!c.inside) continue;
        // Each byte step is 0.003921569, so 255 reads as 1.0, and a three-byte layer reports alpha
        // 1.0.
        EXPECT_FLOAT_EQ(rgba[0], c.tile * 0.003921569f);
        EXPECT_FLOAT_EQ(rgba[1], c.u * 0.003921569f);
        EXPECT_FLOAT_EQ(rgba[2], c.v * 0.003921569f);
        EXPECT_EQ(rgba[3], 1.0f);
    }

    TextureLayer grey(LayerFormat::Lightmap);
    grey.setGrid(65, 0);
    grey.create(64, 1);
    // A one-byte layer spreads its value over the colour channels: 51 × 0.003921569 = 0.2 for red
    // and for blue.
    grey.fill(51);
    float rgba[4];
    ASSERT_TRUE(grey.colourAt(64.0f, 64.0f, rgba));
    EXPECT_FLOAT_EQ(rgba[0], 0.2f);
    EXPECT_FLOAT_EQ(rgba[2], 0.2f);
}

TEST(TextureLayer, SnapshotGrowAndRestoreAreByteExact)
{
    RecordingUploader gpu;
    TextureLayer layer(LayerFormat::Mask);
    layer.setGrid(65, 2);
    // 65 points, two divisions and size 128 give 16 tiles, four per side, of 32 pixels with four
    // bytes each.
    layer.create(128, 4);
    FillRandom(layer, 1);
    std::vector<std::vector<uint8_t>> original;
    for (int i = 0; i < layer.tileCount(); ++i)
        original.push_back(TileCopy(layer, i));

    // Crosses the border between tiles 0 and 1 (cell 16 is shared).
    const GridRect first{10, 2, 20, 12};
    // The copy holds the first rectangle's bytes from the first fill.
    std::vector<uint8_t> copy = layer.snapshot(first);
    ASSERT_EQ(copy.size(), layer.snapshotSize(first));

    FillRandom(layer, 2);
    std::vector<std::vector<uint8_t>> middle;
    for (int i = 0; i < layer.tileCount(); ++i)
        middle.push_back(TileCopy(layer, i));

    const GridRect second{14, 8, 40, 30};
    const GridRect both{10, 2, 40, 30};
    // growSnapshot widens the copy to the union of both rectangles. It keeps the bytes already
    // saved for the first rectangle and reads the rest from the current, second fill.
    copy = layer.growSnapshot(second, first, std::move(copy));
    ASSERT_EQ(copy.size(), layer.snapshotSize(both));

    FillRandom(layer, 3);
    gpu.clear();
    // After a third fill, restoring the union must bring back first-fill bytes inside the first
    // rectangle and second-fill bytes in the rest of the union.
    ASSERT_TRUE(layer.restore(both, copy));

    TextureLayer::PixelRect firstPixels, bothPixels;
    ASSERT_TRUE(layer.pixelRectOf(first, firstPixels));
    ASSERT_TRUE(layer.pixelRectOf(both, bothPixels));
    // Tiles start every tileSize − 1 = 31 pixels because of the shared borders, so tile pixel (u,
    // v) is layer pixel (x0 + u, y0 + v). A border pixel is checked in both tiles that hold it.
    const int step = layer.tileSize() - 1;
    int touched = 0;
    for (int i = 0; i < layer.tileCount(); ++i) {
        const int x0 = (i % 4) * step, y0 = (i / 4) * step;
        bool any = false;
        for (int v = 0; v < layer.tileSize(); ++v)
            for (int u = 0; u < layer.tileSize(); ++u) {
                const int px = x0 + u, py = y0 + v;
                const bool inFirst = px >= firstPixels.left && px <= firstPixels.right && py >= firstPixels.top &&
                                     py <= firstPixels.bottom;
                const bool inBoth =
                    px >= bothPixels.left && px <= bothPixels.right && py >= bothPixels.top && py <= bothPixels.bottom;
                const uint8_t* now = PixelAt(layer, i, u, v);
                size_t at = (static_cast<size_t>(v) * layer.tileSize() + u) * 4;
                if (inFirst) {
                    ASSERT_EQ(std::memcmp(now, &original[i][at], 4), 0) << i << " " << u << " " << v;
                } else if (inBoth) {
                    ASSERT_EQ(std::memcmp(now, &middle[i][at], 4), 0) << i << " " << u << " " << v;
                }
                any |= inBoth;
            }
        if (any) {
            ++touched;
            EXPECT_EQ(gpu.uploads[layer.texture(i)], 1) << i;
        }
    }
    // The union spans cells 10 to 40 one way and 2 to 30 the other, meeting three tile columns and
    // two tile rows: six tiles. Only those are uploaded, once each.
    EXPECT_EQ(touched, 6);
    EXPECT_EQ(gpu.totalUploads(), touched);
}

TEST(TextureLayer, RestoreRefusesACopyOfAnotherRectangle)
{
    TextureLayer layer(LayerFormat::Colour);
    layer.setGrid(65, 1);
    layer.create(64, 3);
    FillRandom(layer, 4);
    std::vector<uint8_t> before = TileCopy(layer, 0);
    std::vector<uint8_t> copy = layer.snapshot(GridRect{0, 0, 5, 5});
    // A copy restores only the rectangle it was taken from, and only at its exact length; both
    // refusals must leave tile 0 as it was.
    EXPECT_FALSE(layer.restore(GridRect{0, 0, 6, 6}, copy));
    EXPECT_FALSE(layer.restore(GridRect{0, 0, 5, 5}, std::vector<uint8_t>(copy.size() - 1)));
    EXPECT_EQ(TileCopy(layer, 0), before);
    // Rectangles reaching past the map are clamped, not read beyond it.
    std::vector<uint8_t> edge = layer.snapshot(GridRect{60, 60, 200, 200});
    // Past the map the rectangle is cut at grid point 65, and restore accepts the unclamped
    // rectangle that made the copy.
    EXPECT_EQ(edge.size(), layer.snapshotSize(GridRect{60, 60, 65, 65}));
    EXPECT_TRUE(layer.restore(GridRect{60, 60, 200, 200}, edge));
    // An empty rectangle yields an empty copy.
    EXPECT_TRUE(layer.snapshot(GridRect{}).empty());
}

TEST(TextureLayer, ReadBackUsesTheTextureWhenItCanAndTheMemoryOtherwise)
{
    RecordingUploader gpu;
    TextureLayer layer(LayerFormat::Lightmap);
    layer.setGrid(65, 0);
    // 65 points with no divisions give one 64 × 64 tile of one byte per pixel, filled with 12.
    layer.create(64, 1);
    layer.fill(12);
    std::vector<uint8_t> out(layer.tileBytes());
    // The first readBack gives the stored 12. Once the recorder is set to answer 200, the same
    // call returns 200, so the texture's bytes are used when they can be read.
    layer.readBack(out.data());
    EXPECT_EQ(out[100], 12);
    gpu.readBackByte = 200;
    layer.readBack(out.data());
    EXPECT_EQ(out[100], 200);
}
