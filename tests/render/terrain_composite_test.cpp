// The composite terrain texture drawn off-screen on Mesa: every patch in
// its place, the switches honoured and restored.
#include <GL/gl.h>

#include <optional>
#include <vector>

#include "gl_context_fixture.h"
#include "render/gl/render_target.h"
#include "render/terrain/gl_terrain_program.h"
#include "render/terrain/gl_texture_uploader.h"
#include "shared/services.h"
#include "texturing/texture_layers.h"

namespace {

class CompositeTest : public GlContextTest {
protected:
    void SetUp() override
    {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        if (!Caps().pbuffers) GTEST_SKIP() << "no render targets";
        services = ActiveServices();
        services.textureUploader = &uploader;
        services.terrainPrograms = &programs;
        inUse.emplace(services);
        layers.setGrid(65, 1); // 2 x 2 patches
        layers.createForNewMap(NewLayerParameters{64, 64, 64, 4, false});
        // Patch (column j, row i) gets its own colour; the lightmap is half
        // bright on the second patch column.
        const uint8_t colours[4][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}};
        for (int patch = 0; patch < 4; ++patch) {
            uint8_t* tile = layers.colourMap.tile(patch);
            for (int i = 0; i < layers.colourMap.tileSize() * layers.colourMap.tileSize(); ++i)
                for (int c = 0; c < 3; ++c)
                    tile[3 * i + c] = colours[patch][c];
            layers.colourMap.uploadTile(patch);
            uint8_t* light = layers.lightmap.tile(patch);
            for (int i = 0; i < layers.lightmap.tileSize() * layers.lightmap.tileSize(); ++i)
                light[i] = patch % 2 ? 128 : 255;
            layers.lightmap.uploadTile(patch);
        }
        layers.lightmap.lightMapBlur = 0.0f;
    }
    void TearDown() override
    {
        layers.reset();
        inUse.reset();
    }

    // Red, green, blue of output pixel (x, y).
    const uint8_t* at(const std::vector<uint8_t>& pixels, int size, int x, int y)
    {
        return &pixels[3 * (static_cast<size_t>(y) * size + x)];
    }

    GlTextureUploader uploader;
    GlTerrainProgramFactory programs;
    Services services;
    std::optional<ServicesScope> inUse;
    TextureLayers layers;
};

} // namespace

TEST_F(CompositeTest, ColourMapAloneShowsEachPatchInItsPlace)
{
    const int size = 32;
    std::vector<uint8_t> pixels(3 * size * size, 7);
    layers.colourEnabled = true;
    layers.detailEnabled = true;
    layers.lightmapEnabled = true;
    layers.fogEnabled = true;
    layers.composeProgram();
    ASSERT_TRUE(layers.renderComposite(pixels.data(), size, true, false, false));
    // Row 0 is map row 0: patches 0 and 1 along the bottom of the target.
    EXPECT_NEAR(at(pixels, size, 4, 4)[0], 200, 2);
    EXPECT_NEAR(at(pixels, size, 4, 4)[1], 40, 2);
    EXPECT_NEAR(at(pixels, size, 28, 4)[1], 200, 2);
    EXPECT_NEAR(at(pixels, size, 4, 28)[2], 200, 2);
    EXPECT_NEAR(at(pixels, size, 28, 28)[0], 200, 2);
    EXPECT_NEAR(at(pixels, size, 28, 28)[1], 200, 2);
    // The layers' own switches come back, and with them the program.
    EXPECT_TRUE(layers.detailEnabled);
    EXPECT_TRUE(layers.lightmapEnabled);
    EXPECT_TRUE(layers.fogEnabled);
    auto* program = static_cast<GlTerrainProgram*>(layers.terrainProgram.get());
    EXPECT_EQ(program->text(), ComposeTerrainProgramText(layers.programChoices()));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CompositeTest, LightmapMultipliesTheColourMap)
{
    const int size = 32;
    std::vector<uint8_t> pixels(3 * size * size, 0);
    ASSERT_TRUE(layers.renderComposite(pixels.data(), size, true, false, true));
    EXPECT_NEAR(at(pixels, size, 4, 4)[0], 200, 2);      // full light
    EXPECT_NEAR(at(pixels, size, 28, 4)[1], 200 / 2, 3); // half light
    EXPECT_NEAR(at(pixels, size, 28, 28)[0], 200 / 2, 3);
}
