// The terrain in a real view on Mesa's llvmpipe: the Fuji heightmap with a
// painted colour map and a baked lightmap, seen from the home and overhead
// positions. Pixel statistics, not exact pixels: where the terrain lands,
// whether its shading follows the lightmap, and no background showing
// through it. Set GLEBORA_SHOT_DIR to keep the pictures.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "gl_context_fixture.h"
#include "map/scene_settings.h"
#include "render/gl/render_target.h"
#include "render/scene/camera_gl.h"
#include "render/scene/scene_state.h"
#include "render/scene/screen_capture.h"
#include "render/terrain/gl_terrain_program.h"
#include "render/terrain/gl_texture_uploader.h"
#include "render/terrain/terrain_drawer.h"
#include "shared/services.h"
#include "terrain/heightfield.h"
#include "terrain/new_map_parameters.h"
#include "texturing/texture_layers.h"

namespace {

// The size of the off-screen target and of every readback. Frame indexing and the Box bounds
// depend on these two values.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Holds one rendered picture together with the matrices and viewport used to draw it. This lets
// gluProject and gluUnProject map between map and window coordinates after the target has been
// restored.
struct Frame {
    std::vector<uint8_t> rgb; // rows bottom to top, as GL reads them
    std::vector<float> depth;
    double projection[16];
    double modelView[16];
    int viewport[4];

    // A depth below 1.0 means something was drawn at that pixel. A cleared depth of 1.0 counts as
    // background.
    bool terrain(int x, int y) const { return depth[static_cast<size_t>(y) * kWidth + x] < 1.0f; }
    const uint8_t* pixel(int x, int y) const { return &rgb[3 * (static_cast<size_t>(y) * kWidth + x)]; }
};

struct Box {
    // Starts inverted, so the first add sets all four sides. A box that never receives a point
    // stays inverted, for example right -1 with left 640.
    int left = kWidth, bottom = kHeight, right = -1, top = -1;
    void add(int x, int y)
    {
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
};

class TerrainViewTest : public GlContextTest {
protected:
    // Builds the heightfield, colour map and baked lightmap once for the whole suite. An early
    // return leaves s_layers null, and SetUp turns that into a skip for every test.
    static void SetUpTestSuite()
    {
        GlContextTest::SetUpTestSuite();
        if (!s_window.context || !Caps().programs || !Caps().pbuffers) return;
        s_services = ActiveServices();
        s_services.textureUploader = &s_uploader;
        s_services.terrainPrograms = &s_programs;
        s_inUse.emplace(s_services);
        s_field = new Heightfield();
        NewMapParameters params;
        params.size = 513;
        params.divisions = 1;
        ASSERT_TRUE(s_field->Create(params));
        ASSERT_TRUE(s_field->ImportHeightmap(GLEBORA_SHARED_DATA "/fuji_513_h16.png"));
        s_layers = new TextureLayers();
        s_layers->setGrid(513, 1);
        s_layers->createForNewMap(LayerParameters(params));
        PaintColourMap(*s_layers);
        s_layers->lightmap.lightMapBlur = 0.0f;
        // The heightfield and the zero blur are both set before GenerateAll bakes the lightmap.
        s_layers->lightmap.setHeightfield(s_field);
        s_layers->lightmap.GenerateAll(true);
        // The detail textures are not loaded here; the colour map shows as it is.
        s_layers->setLayerSwitches(true, false, true);
    }
    // The layers are deleted before the field, because the lightmap was given the field pointer.
    // The services scope ends before the base teardown.
    static void TearDownTestSuite()
    {
        delete s_layers;
        delete s_field;
        s_layers = nullptr;
        s_field = nullptr;
        s_inUse.reset();
        GlContextTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        if (!s_layers) GTEST_SKIP() << "no fragment programs or render targets";
        ASSERT_TRUE(m_target.Create(kWidth, kHeight, false));
        // Each test gets its own target, and a camera projection sized to that target.
        m_camera.SetProjection(kWidth, kHeight);
    }

    // Warm west, cool east, a light band across the middle rows.
    static void PaintColourMap(TextureLayers& layers)
    {
        TextureLayer& map = layers.colourMap;
        const int tile = map.tileSize();
        for (int index = 0; index < map.tileCount(); ++index) {
            uint8_t* pixels = map.tile(index);
            const int column = index % map.tilesPerSide();
            const int row = index / map.tilesPerSide();
            for (int y = 0; y < tile; ++y)
                for (int x = 0; x < tile; ++x) {
                    uint8_t* p = pixels + 3 * (static_cast<size_t>(y) * tile + x);
                    // Adjacent tiles share an edge row, hence tile - 1. With a tile size of 257,
                    // row 1 and y = 0 give map row 256. Rows within 20 of the map's middle form
                    // the light band.
                    const bool band = std::abs(row * (tile - 1) + y - map.layerSize() / 2) < 20;
                    // Only tile column 0 is warm (200, 150, 80). Every other column is cool (70,
                    // 150, 200).
                    p[0] = band ? 230 : column == 0 ? 200 : 70;
                    p[1] = band ? 230 : 150;
                    p[2] = band ? 230 : column == 0 ? 80 : 200;
                }
            map.uploadTile(index);
        }
    }

    Frame render(const float clear[3], const char* shotName)
    {
        Frame frame;
        // The scene's state names the window's back buffer: set before the
        // off-screen target is bound.
        LightAndFog scene;
        scene.fogEnabled = false;
        scene.background = Material(clear[0], clear[1], clear[2], 1.0f);
        SetupSceneGlState(scene);
        EXPECT_TRUE(m_target.MakeCurrent());
        // The clear happens after MakeCurrent, so it clears the off-screen target rather than the
        // window.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ApplyProjection(m_camera);
        ApplyCamera(m_camera);
        TerrainScene terrain;
        terrain.field = s_field;
        terrain.layers = s_layers;
        polyCount = m_drawer.DrawTerrain(terrain);
        // The matrices and viewport are read while the target is still current. This captures
        // exactly what drew this frame.
        glGetDoublev(GL_PROJECTION_MATRIX, frame.projection);
        glGetDoublev(GL_MODELVIEW_MATRIX, frame.modelView);
        glGetIntegerv(GL_VIEWPORT, frame.viewport);
        frame.rgb.resize(3 * static_cast<size_t>(kWidth) * kHeight);
        frame.depth.resize(static_cast<size_t>(kWidth) * kHeight);
        // Tightly packed rows, so pixel() can index with 3 * width per row.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, frame.rgb.data());
        glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, frame.depth.data());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // Restored only after both readbacks, since they must read the target.
        m_target.Restore();
        keep(frame, shotName);
        return frame;
    }

    static void keep(const Frame& frame, const char* name)
    {
        // Writes nothing unless the folder variable is set and a name is given. The unlit frame
        // passes nullptr for this reason.
        const char* folder = std::getenv("GLEBORA_SHOT_DIR");
        if (!folder || !name) return;
        FramePixels picture;
        picture.width = kWidth;
        picture.height = kHeight;
        picture.rgb.resize(frame.rgb.size());
        const size_t row = 3 * static_cast<size_t>(kWidth);
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&frame.rgb[static_cast<size_t>(kHeight - 1 - y) * row], row, &picture.rgb[y * row]);
        WriteFramePng(picture, (std::string(folder) + "/" + name).c_str());
    }

    // Where the map's vertices land on the screen (every second one).
    static Box projectedMap(const Frame& frame)
    {
        Box box;
        const Heightfield& field = *s_field;
        for (int z = 0; z < field.size(); z += 2)
            for (int x = 0; x < field.size(); x += 2) {
                double wx, wy, wz;
                gluProject(x, field.height(x, z), z, frame.modelView, frame.projection, frame.viewport, &wx, &wy, &wz);
                if (wz <= 0.0 || wz >= 1.0) continue;
                const int px = static_cast<int>(std::floor(wx));
                const int py = static_cast<int>(std::floor(wy));
                if (px >= 0 && py >= 0 && px < kWidth && py < kHeight) box.add(px, py);
            }
        return box;
    }

    static Box drawnTerrain(const Frame& frame, int& pixels)
    {
        Box box;
        pixels = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (frame.terrain(x, y)) {
                    box.add(x, y);
                    ++pixels;
                }
        return box;
    }

    // Each drawn edge must sit within 3 pixels of the projected edge. The pixel count must exceed
    // the share given; for example, 0.15 × 640 × 480 = 46080 pixels.
    void expectTerrainWhereTheMapProjects(const Frame& frame, double leastShare)
    {
        int pixels = 0;
        const Box drawn = drawnTerrain(frame, pixels);
        const Box expected = projectedMap(frame);
        EXPECT_NEAR(drawn.left, expected.left, 3);
        EXPECT_NEAR(drawn.right, expected.right, 3);
        EXPECT_NEAR(drawn.bottom, expected.bottom, 3);
        EXPECT_NEAR(drawn.top, expected.top, 3);
        EXPECT_GT(pixels, static_cast<int>(leastShare * kWidth * kHeight));
    }

    // Shared by every test in the suite and set up once in SetUpTestSuite. A test that changes the
    // layer switches must restore them.
    static inline GlTextureUploader s_uploader;
    static inline GlTerrainProgramFactory s_programs;
    static inline Services s_services;
    static inline std::optional<ServicesScope> s_inUse;
    static inline Heightfield* s_field = nullptr;
    static inline TextureLayers* s_layers = nullptr;
    RenderTarget m_target;
    Camera m_camera;
    TerrainDrawer m_drawer{nullptr};
    int polyCount = 0;
};

const float kGrey[3] = {0.8f, 0.8f, 0.8f};
// Pure magenta is exactly (255, 0, 255) in the readback. This lets the hole test match background
// pixels exactly.
const float kMagenta[3] = {1.0f, 0.0f, 1.0f};

} // namespace

TEST_F(TerrainViewTest, HomePositionShowsTheWholeMapWhereItProjects)
{
    m_camera.HomePosition(TerrainForCamera(s_field, 3900.0f));
    Frame frame = render(kGrey, "shading-home.png");
    expectTerrainWhereTheMapProjects(frame, 0.15);
    // Every cell drawn once at full resolution.
    EXPECT_EQ(polyCount, 2 * 512 * 512);
}

TEST_F(TerrainViewTest, OverheadPositionShowsTheMapSquareFromAbove)
{
    m_camera.OverheadPosition(TerrainForCamera(s_field, 3900.0f));
    Frame frame = render(kGrey, "shading-overhead.png");
    expectTerrainWhereTheMapProjects(frame, 0.3);
    // The painted halves: warm on the west (left, north up), cool on the east.
    const uint8_t* west = frame.pixel(kWidth / 2 - 120, kHeight / 2 + 100);
    const uint8_t* east = frame.pixel(kWidth / 2 + 120, kHeight / 2 + 100);
    EXPECT_GT(west[0], west[2]);
    EXPECT_GT(east[2], east[0]);
}

// The lit picture divided by the unlit one is the lightmap at each pixel's
// ground point.
TEST_F(TerrainViewTest, ShadingFollowsTheLightmap)
{
    m_camera.OverheadPosition(TerrainForCamera(s_field, 3900.0f));
    Frame lit = render(kGrey, "shading-lit.png");
    s_layers->setLayerSwitches(true, false, false);
    // Turns only the lightmap off for the unlit frame. The next line restores the suite's switches
    // for later tests.
    Frame unlit = render(kGrey, nullptr);
    s_layers->setLayerSwitches(true, false, true);

    double sumL = 0, sumR = 0, sumLL = 0, sumRR = 0, sumLR = 0, error = 0;
    int samples = 0;
    for (int y = 0; y < kHeight; y += 3)
        for (int x = 0; x < kWidth; x += 3) {
            if (!lit.terrain(x, y)) continue;
            const uint8_t* a = lit.pixel(x, y);
            const uint8_t* b = unlit.pixel(x, y);
            const double base = b[0] + b[1] + b[2];
            // Dark unlit pixels are skipped, because a ratio over a small sum would be unstable.
            if (base < 150) continue;
            double wx, wy, wz;
            // Unprojects the pixel centre at its stored depth to find the ground point. Its x and
            // z then index the lightmap.
            gluUnProject(x + 0.5, y + 0.5, lit.depth[static_cast<size_t>(y) * kWidth + x], lit.modelView,
                         lit.projection, lit.viewport, &wx, &wy, &wz);
            float light[4];
            // Points outside the lightmap are skipped. Only the red channel of the light is
            // compared.
            if (!s_layers->lightmap.colourAt(static_cast<float>(wx), static_cast<float>(wz), light)) continue;
            // The ratio of channel sums, lit over unlit, estimates the light factor at this pixel.
            const double ratio = (a[0] + a[1] + a[2]) / base;
            sumL += light[0];
            sumR += ratio;
            sumLL += light[0] * light[0];
            sumRR += ratio * ratio;
            sumLR += light[0] * ratio;
            error += std::abs(ratio - light[0]);
            ++samples;
        }
    ASSERT_GT(samples, 5000);
    const double n = samples;
    // This is the Pearson correlation, computed from the running sums. The mean absolute error
    // below also requires the values to match, not just to move together.
    const double correlation =
        (sumLR - sumL * sumR / n) / std::sqrt((sumLL - sumL * sumL / n) * (sumRR - sumR * sumR / n));
    EXPECT_GT(correlation, 0.95);
    EXPECT_LT(error / n, 0.05);
}

// From a low oblique camera over a contrasting clear colour, every column
// of the view is terrain from its bottom up to the skyline.
TEST_F(TerrainViewTest, NoBackgroundShowsThroughTheTerrain)
{
    // Puts the camera 12 units above the ground at (60, 60), looking at the ground point at (300,
    // 300), so the view is low and oblique.
    m_camera.position = {60.0f, s_field->height(60, 60) + 12.0f, 60.0f};
    m_camera.LookAt({300.0f, s_field->height(300, 300), 300.0f}, {0.0f, 1.0f, 0.0f});
    Frame frame = render(kMagenta, "shading-crack.png");
    int holes = 0;
    int terrainColumns = 0;
    for (int x = 0; x < kWidth; ++x) {
        int skyline = -1;
        // Scans down from the top row; the first terrain pixel found is the column's skyline.
        for (int y = kHeight - 1; y >= 0 && skyline < 0; --y)
            if (frame.terrain(x, y)) skyline = y;
        if (skyline < 0) continue;
        ++terrainColumns;
        for (int y = 0; y < skyline; ++y) {
            const uint8_t* p = frame.pixel(x, y);
            if (p[0] == 255 && p[1] == 0 && p[2] == 255) ++holes;
        }
    }
    // Every column must contain terrain, and no exact magenta pixel may appear below any skyline.
    EXPECT_EQ(terrainColumns, kWidth);
    EXPECT_EQ(holes, 0);
}
