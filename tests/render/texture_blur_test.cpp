// The lightmap's GPU blur and the GL uploader of the texture layers, on
// Mesa's software renderer.
#include "render/terrain/texture_blur.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

#include "gl_context_fixture.h"
#include "render/gl/render_target.h"
#include "render/terrain/gl_texture_uploader.h"
#include "shared/services.h"
#include "texturing/lightmap.h"

namespace {

// Each test gets two 128 x 128 render targets as the blur's ping-pong pair, and an uploader built
// on them that stands in for the shared texture uploader until TearDown. The test is skipped when
// the GL context has no fragment programs or render targets.
class BlurTest : public GlContextTest {
protected:
    void SetUp() override
    {
        GlContextTest::SetUp();
        // The base fixture may already have skipped for want of a context; returning here keeps
        // every GL call below from running.
        if (IsSkipped()) return;
        if (!Caps().programs || !Caps().pbuffers) GTEST_SKIP() << "no fragment programs or render targets";
        first.Create(128, 128, false);
        second.Create(128, 128, false);
        // The override lives in the optional, so it exists only once the skip checks have passed,
        // and TearDown can end it explicitly.
        inUse.emplace(&Services::textureUploader, &uploader);
    }
    void TearDown() override
    {
        // The uploader stops standing in for the shared service before the blur program is
        // released.
        inUse.reset();
        ReleaseBlurProgram();
    }

    TextureName upload(const std::vector<uint8_t>& pixels, int size)
    {
        TextureName name = uploader.createTexture();
        // One byte per texel, matching the size * size buffer that read() fills.
        uploader.uploadTile(name, pixels.data(), size, 1);
        return name;
    }
    std::vector<uint8_t> read(TextureName name, int size)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(size) * size);
        // EXPECT rather than ASSERT, so a failed read still returns the zero-filled buffer and the
        // caller's comparison fails on it.
        EXPECT_TRUE(uploader.readBack(name, size, 1, pixels.data()));
        return pixels;
    }

    RenderTarget first, second;
    // Declared after first and second and before uploader: members initialise in declaration
    // order, so the uploader receives targets that already point at both render targets.
    const BlurTargets targets{&first, &second};
    GlTextureUploader uploader{targets};
    std::optional<ServiceOverride> inUse;
};

// One pass on the CPU: the mean of four bilinear samples at (-d, 0),
// (0, -d), (0, d) and (d, 0) texels, clamped to the edge, stored as bytes.
std::vector<float> Pass(const std::vector<float>& in, int size, float d)
{
    auto texel = [&](int x, int y) {
        // Clamping repeats the edge texel, e.g. x = -1 reads column 0, like a clamp-to-edge
        // texture.
        x = std::clamp(x, 0, size - 1);
        y = std::clamp(y, 0, size - 1);
        return in[static_cast<size_t>(y) * size + x];
    };
    auto sample = [&](float x, float y) {
        // floor, not a cast, so that negative coordinates round down: x - d = -0.5 gives x0 = -1,
        // fx = 0.5 and an even mix of the clamped column 0 with itself.
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const float fx = x - x0, fy = y - y0;
        return (texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx) * (1 - fy) +
               (texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx) * fy;
    };
    std::vector<float> out(in.size());
    // Each output is rounded so that the next pass starts from whole values, as from the byte
    // texture between GPU passes.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            out[static_cast<size_t>(y) * size + x] =
                std::round(0.25f * (sample(x - d, y) + sample(x, y - d) + sample(x, y + d) + sample(x + d, y)));
    return out;
}

} // namespace

TEST_F(BlurTest, TwoPassesOfFourTapsAveraged)
{
    const int size = 32;
    // The fixed seed makes the random image, and so any failure, reproducible.
    std::mt19937 random(5);
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size);
    for (uint8_t& p : pixels)
        p = static_cast<uint8_t>(random());
    const TextureName name = upload(pixels, size);
    BlurTexture(targets, name, size, size, nullptr, 2, 1.0f);
    const std::vector<uint8_t> blurred = read(name, size);

    // The second pass reaches 1.5 times as far.
    std::vector<float> expected = Pass(std::vector<float>(pixels.begin(), pixels.end()), size, 1.0f);
    // Feeding the rounded first pass into the second matches the GPU, which reads back its own
    // stored first result.
    expected = Pass(expected, size, 1.5f);
    int worst = 0;
    for (size_t i = 0; i < blurred.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<int>(blurred[i]) - static_cast<int>(expected[i])));
    // Up to two levels per texel may differ, leaving room for filtering and rounding differences
    // between the GPU and this CPU model.
    EXPECT_LE(worst, 2);
    // The targets took the texture's size.
    EXPECT_EQ(first.width(), size);
    EXPECT_EQ(second.height(), size);
    uploader.deleteTexture(name);
}

TEST_F(BlurTest, SubRectangleAndMissingTargets)
{
    const int size = 16;
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size, 0);
    for (int i = 0; i < size; ++i)
        pixels[static_cast<size_t>(i) * size + 8] = 255; // a bright column
    const TextureName name = upload(pixels, size);

    // Only GL rows 16 - 12 .. 16 - 4 - 1 = 4..11, columns 0..9 change.
    const BlurRect part = {0, 4, 10, 12};
    BlurTexture(targets, name, size, size, &part, 2, 1.0f);
    std::vector<uint8_t> blurred = read(name, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const size_t i = static_cast<size_t>(y) * size + x;
            const bool inside = x < 10 && y >= 4 && y < 12;
            if (!inside) {
                // ASSERT stops at the first changed texel outside the rectangle instead of
                // reporting every one.
                ASSERT_EQ(blurred[i], pixels[i]) << x << ", " << y;
            } else if (x == 7 || x == 8) {
                ASSERT_NE(blurred[i], pixels[i]) << x << ", " << y;
            }
        }
    }

    // No targets: the blur is skipped.
    uploader.uploadTile(name, pixels.data(), size, 1);
    BlurTexture(BlurTargets{}, name, size, size, nullptr, 2, 1.0f);
    EXPECT_EQ(read(name, size), pixels);
    uploader.deleteTexture(name);
}

TEST_F(BlurTest, LightmapTexturesAreBlurredButSavedSharp)
{
    Lightmap lightmap;
    lightmap.setGrid(65, 1);
    lightmap.ResetFlat(64, 1);
    // A checkerboard, which any blur changes.
    const int t = lightmap.tileSize();
    for (int index = 0; index < lightmap.tileCount(); ++index)
        for (int v = 0; v < t; ++v)
            for (int u = 0; u < t; ++u)
                lightmap.tile(index)[v * t + u] = ((u + v) % 2) ? 200 : 40;
    // The tile's bytes are copied before any texture is built, as a reference for both the texture
    // and the stored bytes.
    std::vector<uint8_t> memory(lightmap.tile(3), lightmap.tile(3) + lightmap.tileBytes());

    lightmap.lightMapBlur = 0.0f;
    lightmap.rebuildTextures();
    std::vector<uint8_t> shown(lightmap.tileBytes());
    // readBack reads the texture of the selected tile, so tile 3 is selected again after every
    // rebuild.
    lightmap.selectTile(3);
    lightmap.readBack(shown.data());
    EXPECT_EQ(shown, memory); // no blur: the texture is the bytes

    lightmap.lightMapBlur = 0.5f;
    lightmap.rebuildTextures();
    lightmap.selectTile(3);
    lightmap.readBack(shown.data());
    EXPECT_NE(shown, memory);
    // Texel (5, 5) is away from the tile's edges. It starts at 40 and must end within 30 of the
    // mean.
    EXPECT_NEAR(shown[static_cast<size_t>(5) * t + 5], 120, 30); // pulled toward the mean
    // The bytes kept (and saved) stay sharp.
    EXPECT_EQ(std::vector<uint8_t>(lightmap.tile(3), lightmap.tile(3) + lightmap.tileBytes()), memory);
}
