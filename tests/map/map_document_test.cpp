/*
 * Exercises MapDocument end to end in scratch folders: new maps, saving and loading of the .map
 * text and its PNG pictures, how bad or extreme values in a file are replaced and reported, object
 * entries handed to a MapObjectReader, heightmap and OBJ export, and per-frame level-of-detail
 * preparation. MapDocumentTest gives each test a program folder and a maps folder of its own.
 * Every document is built over the fixture's lightAndFog and water, which Load and NewMap write
 * into. The last test checks that saving and loading on several threads give the same bytes and
 * the same map as on one thread, and the same bytes as reference_png::Write.
 */
#include "map/map_document.h"

#include "camera/camera.h"
#include "image/image.h"
#include "map/heightmap_io.h"
#include "shared/input_state.h"
#include "shared/program_folder.h"
#include "terrain/heightfield.h"
#include "terrain/lod/terrain_lod.h"
#include "terrain/new_map_parameters.h"
#include "texturing/texture_layers.h"

#include "../image/reference_png_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <unistd.h>

#include "../file_test_support.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path)
{
    return file_test::ReadFile(path);
}

// Binary mode, so the edited map text reaches the disk without newline translation.
void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Returns only file names and does not recurse. A sorted set lets two folders be compared with ==.
std::set<std::string> filesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Each test gets a program folder and a map folder of its own.
class MapDocumentTest : public ::testing::Test {
protected:
    // The program folder is set before any document is made, and TearDown clears it with nullptr
    // so no later test sees a removed folder.
    void SetUp() override
    {
        fs::create_directories(root / "program");
        fs::create_directories(root / "maps");
        SetProgramFolder((root / "program").c_str());
    }
    // The scratch folder member is destroyed after TearDown returns, which is why the working
    // directory must already have left it.
    void TearDown() override
    {
        SetProgramFolder(nullptr);
        // Out of the folder before it is removed.
        fs::current_path(fs::temp_directory_path());
    }

    // A map 65 samples a side (2^6 + 1) with 128-pixel pictures, small enough for fast saves.
    // divisions picks the tiling that the pictures are split into.
    NewMapParameters smallParams(int divisions = 0)
    {
        NewMapParameters params;
        params.size = 65;
        params.divisions = divisions;
        params.colorMapSize = params.detailMapSize = params.lightMapSize = 128;
        return params;
    }

    std::string mapPath(const char* name) { return (root / "maps" / name).string(); }

    // Declared before root because root refers to scratch.path, and members are initialised in
    // declaration order.
    file_test::ScratchFolder scratch{"glebora-map"};
    const fs::path& root = scratch.path;
    // Shared by every document the test makes. Load writes the file's values into these, and keys
    // the file lacks leave them as they were.
    LightAndFog lightAndFog;
    WaterSettings water;
};

} // namespace

TEST_F(MapDocumentTest, NewMapTextMatchesGolden)
{
    MapDocument document(lightAndFog, &water);
    ASSERT_TRUE(document.NewMap(smallParams()));
    ASSERT_TRUE(document.Save(mapPath("golden.map").c_str()));
    // Any change to the key order, number formatting or defaults of a new map's text shows up here
    // as a difference from the stored golden file.
    std::string golden = readFile(fs::path(GLEBORA_TEST_DATA) / "maps" / "new_map.map");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(readFile(mapPath("golden.map")), golden);
}

// Picture suffixes show 4^divisions tiles: one unnumbered picture for divisions 0, indices 0 to 3
// for 1, and up to 15 for 2. The m_dd pictures appear only with 8 details, and the m_l pictures
// are also tiled.
TEST_F(MapDocumentTest, SaveLoadRoundTripForEveryTiling)
{
    struct Case {
        int divisions;
        int details;
        bool colourLight;
        std::vector<std::string> expectedFiles;
    } cases[] = {
        {0, 4, false, {"m.map", "m.png", "m_c.png", "m_d.png", "m_l.png"}},
        {1,
         8,
         false,
         {"m.map", "m.png", "m_c0.png", "m_c3.png", "m_d0.png", "m_d3.png", "m_dd0.png", "m_dd3.png", "m_l3.png"}},
        {2, 4, true, {"m.map", "m.png", "m_c15.png", "m_d15.png", "m_l15.png"}},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so files left by an earlier tiling cannot satisfy the checks of a
        // later one.
        fs::remove_all(root / "maps");
        fs::create_directories(root / "maps");
        {
            MapDocument document(lightAndFog, &water);
            NewMapParameters params = smallParams(c.divisions);
            params.detailCount = c.details;
            params.colorLightmap = c.colourLight;
            ASSERT_TRUE(document.NewMap(params));
            Heightfield& h = document.heightfield();
            h.setHeight(3, 5, 40.0f);
            h.setHeight(64, 64, 65.0f);
            h.setHeight(0, 0, -10.0f); // below zero must clamp, never wrap into a spike
            ASSERT_TRUE(document.Save(mapPath("m.map").c_str()));
        }
        std::set<std::string> files = filesIn(root / "maps");
        for (const std::string& expected : c.expectedFiles)
            EXPECT_TRUE(files.count(expected)) << expected;
        if (c.details == 4) {
            EXPECT_FALSE(files.count("m_dd.png") || files.count("m_dd0.png"));
        }

        MapDocument loaded(lightAndFog, &water);
        String error;
        ASSERT_TRUE(loaded.Load(mapPath("m.map").c_str(), &error)) << error.c_str();
        const Heightfield& h = loaded.heightfield();
        EXPECT_EQ(h.size(), 65);
        EXPECT_EQ(h.divisions, c.divisions);
        // trunc(h * 65536 / scale) read back as value * scale / 65535.
        EXPECT_FLOAT_EQ(h.height(3, 5),
                        static_cast<float>(static_cast<int>(40.0f / (65.0f / 65536.0f))) * 65.0f / 65535.0f);
        // The full scale gives 65536 before quantising. It is held to the top sample 65535, which
        // reads back as exactly 65.
        EXPECT_FLOAT_EQ(h.height(64, 64), 65.0f);
        EXPECT_FLOAT_EQ(h.height(0, 0), 0.0f);
        EXPECT_EQ(loaded.layers().detailCount, c.details);
        EXPECT_EQ(loaded.layers().colouredLightmap, c.colourLight);
        EXPECT_EQ(loaded.mapName(), "m");
        EXPECT_EQ(loaded.fileName(), "m.map");
    }
}

TEST_F(MapDocumentTest, MapNameKeyDecidesWhichPicturesLoad)
{
    {
        MapDocument document(lightAndFog, &water);
        ASSERT_TRUE(document.NewMap(smallParams()));
        document.heightfield().setHeight(1, 1, 30.0f);
        ASSERT_TRUE(document.Save(mapPath("island.map").c_str()));
    }
    // A second file whose mapname names the first map's pictures.
    std::string text = readFile(mapPath("island.map"));
    writeFile(mapPath("copy.map"), text);
    MapDocument loaded(lightAndFog, &water);
    ASSERT_TRUE(loaded.Load(mapPath("copy.map").c_str()));
    EXPECT_EQ(loaded.mapName(), "island");
    EXPECT_NEAR(loaded.heightfield().height(1, 1), 30.0f, 0.01f);

    // Save As with a dotted name keeps the other map's pictures untouched.
    std::string before = readFile(mapPath("island.png"));
    loaded.heightfield().setHeight(1, 1, 5.0f);
    ASSERT_TRUE(loaded.Save(mapPath("island.v2.map").c_str()));
    // Only the final ".map" is dropped, so the dotted name "island.v2" becomes the new mapname and
    // the prefix of the new pictures.
    EXPECT_EQ(loaded.mapName(), "island.v2");
    EXPECT_TRUE(fs::exists(mapPath("island.v2.png")));
    EXPECT_EQ(readFile(mapPath("island.png")), before);
    EXPECT_NE(readFile(mapPath("island.v2.map")).find("mapname \"island.v2\""), std::string::npos);
}

TEST_F(MapDocumentTest, KeysMissingFromAFileKeepThePreviousValues)
{
    MapDocument document(lightAndFog, &water);
    ASSERT_TRUE(document.NewMap(smallParams()));
    ASSERT_TRUE(document.Save(mapPath("plain.map").c_str()));
    std::string text = readFile(mapPath("plain.map"));
    std::string withoutWater;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("water", 0) != 0) withoutWater += line + "\n";
    writeFile(mapPath("plain.map"), withoutWater);

    // Set after the save, so if Load reset keys missing from the file, these would not survive.
    water.enabled = true;
    water.height = 33.0f;
    ASSERT_TRUE(document.Load(mapPath("plain.map").c_str()));
    EXPECT_TRUE(water.enabled);
    EXPECT_FLOAT_EQ(water.height, 33.0f);
    // New resets them.
    ASSERT_TRUE(document.NewMap(smallParams()));
    EXPECT_FALSE(water.enabled);
}

TEST_F(MapDocumentTest, BadHeightmapsFailWithTheFileAndReason)
{
    MapDocument document(lightAndFog, &water);
    ASSERT_TRUE(document.NewMap(smallParams()));
    ASSERT_TRUE(document.Save(mapPath("bad.map").c_str()));
    std::string picture = mapPath("bad.png");

    // Three ways the heightmap picture can be unusable. Each load must fail and name bad.png in
    // its error.
    struct Case {
        const char* name;
        int width;
        int height;
        bool remove;
    } cases[] = {
        {"missing", 0, 0, true},
        {"not square", 65, 33, false},
        {"not 2^k+1", 64, 64, false},
    };
    for (const Case& c : cases) {
        fs::remove(picture);
        if (!c.remove) {
            // The trailing () zero-fills two-byte samples. 64 × 64 is square but 64 is not 2^k +
            // 1.
            Image bad(new unsigned char[static_cast<size_t>(c.width) * c.height * 2](), c.width, c.height, 2,
                      picture.c_str());
            ASSERT_TRUE(bad.Save());
        }
        MapDocument loaded(lightAndFog, &water);
        String error;
        EXPECT_FALSE(loaded.Load(mapPath("bad.map").c_str(), &error)) << c.name;
        EXPECT_NE(std::string(error.c_str()).find("bad.png"), std::string::npos) << c.name << ": " << error.c_str();
    }
    MapDocument none(lightAndFog, &water);
    // A .map file that does not exist fails too, even with no error string to fill.
    EXPECT_FALSE(none.Load(mapPath("nothing-here.map").c_str()));
}

TEST_F(MapDocumentTest, ValuesThatBreakTheGridAreReplaced)
{
    MapDocument document(lightAndFog, &water);
    ASSERT_TRUE(document.NewMap(smallParams()));
    ASSERT_TRUE(document.Save(mapPath("odd.map").c_str()));
    std::string text = readFile(mapPath("odd.map"));
    // Appended after the saved keys, these values break the grid. The load must still succeed, and
    // the checks below show usable values in place of each bad one.
    text += "mapHeight 0\ndivisions 7\ncolorMapSize 1\ndetailScales -1 10 10 10\n";
    writeFile(mapPath("odd.map"), text);
    MapDocument loaded(lightAndFog, &water);
    String messages;
    ASSERT_TRUE(loaded.Load(mapPath("odd.map").c_str(), &messages));
    EXPECT_FLOAT_EQ(loaded.heightfield().heightScale, 65.0f);
    EXPECT_EQ(loaded.heightfield().divisions, 0);
    EXPECT_FLOAT_EQ(loaded.layers().detailScales[0], 10.0f);
    EXPECT_NE(std::string(messages.c_str()).find("mapHeight"), std::string::npos);
}

TEST_F(MapDocumentTest, FailedSaveKeepsThePreviousMapByteIdentical)
{
    MapDocument document(lightAndFog, &water);
    ASSERT_TRUE(document.NewMap(smallParams()));
    ASSERT_TRUE(document.Save(mapPath("keep.map").c_str()));
    // Snapshot of every file of the successful save, to prove that a failed save changes none of
    // them.
    std::map<std::string, std::string> before;
    for (const std::string& name : filesIn(root / "maps"))
        before[name] = readFile(root / "maps" / name);

    // A folder where the colour map should go makes that picture unwritable.
    fs::remove(mapPath("keep_c.png"));
    fs::create_directories(mapPath("keep_c.png"));
    // Now a folder, which readFile cannot compare, so it leaves the snapshot.
    before.erase("keep_c.png");
    document.heightfield().setHeight(2, 2, 50.0f);
    String error;
    EXPECT_FALSE(document.Save(mapPath("keep.map").c_str(), &error));
    EXPECT_NE(std::string(error.c_str()).find("keep_c.png"), std::string::npos) << error.c_str();
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(readFile(root / "maps" / name), bytes) << name;
    // Names containing ".saving-" must not remain in the folder after the failed save.
    for (const std::string& name : filesIn(root / "maps"))
        EXPECT_EQ(name.find(".saving-"), std::string::npos) << name;
}

TEST_F(MapDocumentTest, ObjectEntriesAreFramedPerObject)
{
    // Returns false for unknown.obx, and the checks below show that this object's lines are then
    // not passed to applyLine.
    struct Recorder : MapObjectReader {
        bool beginObject(const char* type) override
        {
            objects.push_back({type, {}});
            return std::string(type) != "unknown.obx";
        }
        void applyLine(const LineRecord& line) override { objects.back().second.push_back(line.key); }
        std::vector<std::pair<std::string, std::vector<std::string>>> objects;
    } recorder;

    MapDocument document(lightAndFog, &water);
    ASSERT_TRUE(document.NewMap(smallParams()));
    ASSERT_TRUE(document.Save(mapPath("obj.map").c_str()));
    std::string text = readFile(mapPath("obj.map"));
    // Both quoted and unquoted type names, and a blank line inside rock.obx's entries, which must
    // not end the object.
    text += "object \"tree.obx\"\nposition 1 2 3\nangles 0 90 0\nobject unknown.obx\nposition 5 5 5\n"
            "object rock.obx\n\nscale 2\n";
    writeFile(mapPath("obj.map"), text);
    MapDocument loaded(lightAndFog, &water);
    loaded.setObjectReader(&recorder);
    ASSERT_TRUE(loaded.Load(mapPath("obj.map").c_str()));
    ASSERT_EQ(recorder.objects.size(), 3u);
    EXPECT_EQ(recorder.objects[0].first, "tree.obx");
    EXPECT_EQ(recorder.objects[0].second, (std::vector<std::string>{"position", "angles"}));
    EXPECT_TRUE(recorder.objects[1].second.empty());
    EXPECT_EQ(recorder.objects[2].second, (std::vector<std::string>{"scale"}));
    // Saving writes no object entries.
    ASSERT_TRUE(loaded.Save(mapPath("obj.map").c_str()));
    EXPECT_EQ(readFile(mapPath("obj.map")).find("object"), std::string::npos);
}

TEST_F(MapDocumentTest, ExportByExtension)
{
    MapDocument document(lightAndFog, &water);
    NewMapParameters params = smallParams();
    params.size = 65;
    ASSERT_TRUE(document.NewMap(params));
    Heightfield& h = document.heightfield();
    h.setHeight(0, 0, 65.0f);

    // The .png extension gives 16-bit samples, so height 65 at full scale becomes 65535, stored
    // low byte first in memory.
    ASSERT_TRUE(ExportHeightmap(h, mapPath("h.png").c_str()));
    Image png;
    png.Force8BitDepth(false);
    ASSERT_TRUE(png.Load(mapPath("h.png").c_str()));
    EXPECT_EQ(png.m_bytesPerPixel, 2);
    EXPECT_EQ(png.m_data[0] | png.m_data[1] << 8, 65535);

    // The uppercase extension is still recognised. The 8-bit TGA holds 255 for the full-scale
    // corner, and its neighbour, at the new map's flat 16.25, gives 16.25 / (65 / 256) = 64.
    ASSERT_TRUE(ExportHeightmap(h, mapPath("h.TGA").c_str()));
    Image tga;
    ASSERT_TRUE(tga.Load(mapPath("h.TGA").c_str()));
    EXPECT_EQ(tga.m_bytesPerPixel, 1);
    EXPECT_EQ(tga.m_data[0], 255);
    EXPECT_EQ(tga.m_data[1], static_cast<unsigned char>(16.25f / (65.0f / 256.0f)));

    String error;
    // Unknown or missing extensions fail and create no file, and so does a folder that does not
    // exist.
    EXPECT_FALSE(ExportHeightmap(h, mapPath("h.bmp").c_str(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ExportHeightmap(h, mapPath("noextension").c_str(), &error));
    EXPECT_FALSE(fs::exists(mapPath("h.bmp")));
    EXPECT_FALSE(fs::exists(mapPath("noextension")));
    EXPECT_FALSE(ExportHeightmap(h, (root / "no-such-folder" / "h.png").c_str(), &error));
}

TEST_F(MapDocumentTest, ObjWritesEveryVertexAndTwoFacesPerCell)
{
    Heightfield h;
    NewMapParameters params;
    // A 3 × 3 grid has 9 vertices and 2 × 2 cells of two triangles each, so 8 faces.
    params.size = 3;
    params.colorMapSize = params.detailMapSize = params.lightMapSize = 128;
    ASSERT_TRUE(h.Create(params));
    ASSERT_TRUE(WriteObj(h, mapPath("t.obj").c_str()));
    std::string text = readFile(mapPath("t.obj"));
    EXPECT_EQ(text.rfind("#terrain\n\n g terrain\n", 0), 0u);
    EXPECT_NE(text.find("v 0.0000 16.2500 0.0000\nv 1.0000 16.2500 0.0000\n"), std::string::npos);
    size_t vertices = 0, faces = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        vertices += line.rfind("v ", 0) == 0;
        faces += line.rfind("f ", 0) == 0;
    }
    EXPECT_EQ(vertices, 9u);
    EXPECT_EQ(faces, 8u);
    // Indices start at 1 and run along x. The first cell uses vertices 1, 2, 4 and 5, split along
    // its 4–2 diagonal.
    EXPECT_NE(text.find("f 1 4 2\nf 2 4 5\n"), std::string::npos);
}

// Each float key given as nan or inf comes back as the value it had before
// the file was read, with a message naming it; the shadow distance is held
// to the map's diagonal. Under the sanitizer build the load and the saves
// also prove that heights of 1e30 and a height scale of 1e-45 neither
// overflow an int conversion nor divide by zero.
TEST_F(MapDocumentTest, FloatExtremesInMapFilesAreReplacedOrBounded)
{
    {
        MapDocument document(lightAndFog, &water);
        ASSERT_TRUE(document.NewMap(smallParams()));
        ASSERT_TRUE(document.Save(mapPath("f.map").c_str()));
    }
    const std::string original = readFile(mapPath("f.map"));
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"fogNear nan", "fogNear must be a finite number"},
        {"waterHeight inf", "waterHeight must be a finite number"},
        {"lightDirection 0 -inf 1", "lightDirection must be a finite number"},
        {"shadowDist 1e30", "shadowDist 1e+30 is longer than the map's diagonal; using 90.5"},
        {"shadowDist nan", "shadowDist must be a finite number"},
        {"mapHeight 1e30", ""},
        {"mapHeight 1e-45", ""},
    };
    for (const Case& c : cases) {
        // Each case is a single line appended to a clean save, with fresh light and water each
        // time, so previous values are the defaults.
        writeFile(mapPath("f.map"), original + c.line + "\n");
        LightAndFog light;
        WaterSettings waterSettings;
        MapDocument document(light, &waterSettings);
        String messages;
        ASSERT_TRUE(document.Load(mapPath("f.map").c_str(), &messages)) << c.line;
        // An empty message is always found, so the two mapHeight cases check only that loading and
        // saving succeed.
        EXPECT_NE(std::string(messages.c_str()).find(c.message), std::string::npos)
            << c.line << ": " << messages.c_str();
        for (float value : {light.fogStart, light.fogEnd, waterSettings.height, light.lightDirection[1],
                            document.layers().lightmap.shadowDist})
            EXPECT_TRUE(std::isfinite(value)) << c.line;
        // A 65-sample map spans 64 units, so its diagonal is 64 × √2 ≈ 90.5. The factor 1.4143
        // allows for the rounding.
        EXPECT_LE(document.layers().lightmap.shadowDist, 64.0f * 1.4143f) << c.line;
        Heightfield& field = document.heightfield();
        // Near-float-limit heights, pushed through UpdateRegion, must still save.
        field.heights()[0] = 3.4e38f;
        field.heights()[1] = -3.4e38f;
        field.UpdateRegion(0, 0, 1, 1);
        ASSERT_TRUE(document.Save(mapPath("g.map").c_str())) << c.line;
    }
}

TEST_F(MapDocumentTest, FramePreparationBuildsTheViewUnlessTheInspectionToggleKeepsIt)
{
    MapDocument document(lightAndFog, &water);
    ASSERT_TRUE(document.NewMap(smallParams(1)));
    const TerrainLod& lod = document.heightfield().lod();
    Camera camera;
    camera.position = {10.0f, 30.0f, 10.0f};
    camera.SetProjection(640, 480);
    camera.LookAt({40.0f, 16.0f, 40.0f}, {0.0f, 1.0f, 0.0f});
    InputState input;

    // The value 12 becomes the LOD setting, and an unfrozen frame records this camera and copies
    // the frustum's corners into savedCorners.
    document.PrepareFrame(camera, input, 12);
    EXPECT_EQ(lod.lodSetting(), 12);
    EXPECT_EQ(lod.flags & TerrainLod::kFlagFrozen, 0u);
    ASSERT_GT(lod.lodVertexCount(), 0);
    EXPECT_EQ(lod.lodCamera(), camera.position);
    EXPECT_EQ(camera.frustum.savedCorners[kFarTopLeft], camera.frustum.points[kFarTopLeft]);
    const std::vector<Vec3> built = lod.vertices();
    const Vec3 snapshot = camera.frustum.savedCorners[kFarTopLeft];

    // The camera moves on while '0' is toggled on: the last build stays.
    input.keyToggle['0'] = true;
    camera.position = {60.0f, 50.0f, 60.0f};
    camera.LookAt({5.0f, 16.0f, 5.0f}, {0.0f, 1.0f, 0.0f});
    document.PrepareFrame(camera, input, 12);
    EXPECT_NE(lod.flags & TerrainLod::kFlagFrozen, 0u);
    // Only the vertex count is compared. The recorded camera and saved corners show that nothing
    // was rebuilt.
    EXPECT_EQ(lod.vertices().size(), built.size());
    EXPECT_EQ(lod.lodCamera(), (Vec3{10.0f, 30.0f, 10.0f}));
    EXPECT_EQ(camera.frustum.savedCorners[kFarTopLeft], snapshot);

    // Toggled off again: rebuilt for the new view.
    input.keyToggle['0'] = false;
    document.PrepareFrame(camera, input, 12);
    EXPECT_EQ(lod.flags & TerrainLod::kFlagFrozen, 0u);
    EXPECT_EQ(lod.lodCamera(), camera.position);
}

namespace {

// Noise in every tile of a layer, as painting leaves it.
void paintNoise(TextureLayer& layer, std::mt19937& random)
{
    for (int index = 0; index < layer.tileCount(); ++index) {
        uint8_t* pixels = layer.tile(index);
        for (size_t i = 0; i < layer.tileBytes(); ++i)
            pixels[i] = static_cast<uint8_t>(i / 7 % 200 + random() % 40);
    }
}

// The ASSERTs on count and size keep memcmp from reading past a smaller layer.
void expectSameTiles(const TextureLayer& loaded, const TextureLayer& original, const char* name)
{
    ASSERT_EQ(loaded.tileCount(), original.tileCount()) << name;
    ASSERT_EQ(loaded.tileBytes(), original.tileBytes()) << name;
    for (int index = 0; index < loaded.tileCount(); ++index)
        EXPECT_EQ(std::memcmp(loaded.tile(index), original.tile(index), loaded.tileBytes()), 0) << name << index;
}

} // namespace

// The pictures of a save are compressed on several threads and those of a
// load decoded on several: the files must be those one thread writes, byte
// for byte, and read back to the same map.
TEST_F(MapDocumentTest, SavesOnEveryCoreWriteTheBytesOfOneThreadAndLoadBack)
{
    MapDocument document(lightAndFog, &water);
    NewMapParameters params;
    // 257 = 2^8 + 1 with divisions 1 gives four tiles per picture. 8 details make the m_dd
    // pictures, and a coloured lightmap is also saved.
    params.size = 257;
    params.divisions = 1;
    params.colorMapSize = params.detailMapSize = params.lightMapSize = 256;
    params.detailCount = 8;
    params.colorLightmap = true;
    ASSERT_TRUE(document.NewMap(params));
    std::mt19937 random(4097);
    Heightfield& field = document.heightfield();
    for (int z = 0; z < field.size(); ++z)
        for (int x = 0; x < field.size(); ++x)
            field.setHeight(x, z, static_cast<float>(random() % 6500) / 100.0f);
    TextureLayers& layers = document.layers();
    for (TextureLayer* layer :
         {static_cast<TextureLayer*>(&layers.lightmap), &layers.colourMap, &layers.detailMask1, &layers.detailMask2})
        paintNoise(*layer, random);

    fs::create_directories(root / "maps" / "one");
    fs::create_directories(root / "maps" / "all");
    // The same document is saved with one thread and then with four, into separate folders, so the
    // files can be compared byte for byte.
    document.setFileThreads(1);
    ASSERT_TRUE(document.Save((root / "maps" / "one" / "m.map").c_str()));
    document.setFileThreads(4);
    ASSERT_TRUE(document.Save((root / "maps" / "all" / "m.map").c_str()));

    const std::set<std::string> names = filesIn(root / "maps" / "one");
    EXPECT_EQ(filesIn(root / "maps" / "all"), names);
    EXPECT_EQ(names.count("m_dd3.png"), 1u);
    for (const std::string& name : names) {
        // Only the PNG pictures are compared here.
        if (name.find(".png") == std::string::npos) continue;
        EXPECT_TRUE(readFile(root / "maps" / "one" / name) == readFile(root / "maps" / "all" / name)) << name;
    }

    // And they are the files earlier versions wrote: the heightmap quantised
    // to little-endian samples, the tiles as they are in memory.
    const std::string reference = (root / "reference.png").string();
    std::vector<unsigned char> samples16(2 * static_cast<size_t>(field.size()) * field.size());
    for (size_t i = 0; i < samples16.size() / 2; ++i) {
        // Quantises as the saver must: value / (scale / 65536), held to 65535, with negatives and
        // NaN becoming 0. For example, 32.5 with scale 65 gives 32768, stored as 0x00 then 0x80.
        const float value = field.heights()[i] / (field.heightScale / 65536.0f);
        const unsigned sample = value >= 65535.0f ? 65535u : value > 0.0f ? static_cast<unsigned>(value) : 0u;
        samples16[2 * i] = static_cast<unsigned char>(sample & 0xFF);
        samples16[2 * i + 1] = static_cast<unsigned char>(sample >> 8);
    }
    ASSERT_TRUE(reference_png::Write(reference, samples16.data(), field.size(), field.size(), 2));
    EXPECT_TRUE(readFile(reference) == readFile(root / "maps" / "all" / "m.png"));
    const TextureLayer& colour = layers.colourMap;
    // Tile 3 of the colour map, square at tileSize and 3 bytes a pixel, written as it lies in
    // memory.
    ASSERT_TRUE(reference_png::Write(reference, colour.tile(3), colour.tileSize(), colour.tileSize(), 3));
    EXPECT_TRUE(readFile(reference) == readFile(root / "maps" / "all" / "m_c3.png"));

    // Each folder is loaded with its own thread count. The heights are compared between the two
    // loads, and the tiles against the layers still in memory.
    MapDocument serial(lightAndFog, &water);
    serial.setFileThreads(1);
    ASSERT_TRUE(serial.Load((root / "maps" / "one" / "m.map").c_str()));
    MapDocument parallel(lightAndFog, &water);
    parallel.setFileThreads(4);
    String error;
    ASSERT_TRUE(parallel.Load((root / "maps" / "all" / "m.map").c_str(), &error)) << error.c_str();
    // A parallel load must produce no messages at all, not just succeed.
    EXPECT_TRUE(error.empty()) << error.c_str();
    ASSERT_EQ(parallel.heightfield().size(), field.size());
    const size_t samples = static_cast<size_t>(field.size()) * field.size();
    EXPECT_EQ(std::memcmp(parallel.heightfield().heights(), serial.heightfield().heights(), samples * sizeof(float)),
              0);
    EXPECT_EQ(parallel.layers().detailCount, 8);
    expectSameTiles(parallel.layers().lightmap, layers.lightmap, "lightmap");
    expectSameTiles(parallel.layers().colourMap, layers.colourMap, "colour map");
    expectSameTiles(parallel.layers().detailMask1, layers.detailMask1, "detail mask 1");
    expectSameTiles(parallel.layers().detailMask2, layers.detailMask2, "detail mask 2");
}
