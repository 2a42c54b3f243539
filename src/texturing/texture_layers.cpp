/*
 * Manages the four terrain layers, the detail textures and the terrain program. loadForMap reads
 * each layer from files beside the map. A layer that fails falls back to a blank one, and a file
 * that existed but could not be used is kept, so that later saves do not overwrite it unless the
 * layer is painted. Saving goes through planSaveForMap, then WriteFiles, then finishSave, with
 * removeStaleFiles called after a successful save. Both load and save record the base path that
 * reloadForMap reuses. Switch changes recompose the terrain program, and the drawing calls are
 * passed on to it.
 */
#include "texturing/texture_layers.h"

#include "props/file_writes.h"
#include "props/property_table.h"
#include "shared/message_box.h"
#include "shared/progress_bar.h"
#include "terrain/new_map_parameters.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

// The path of slot's default detail texture, as map files store it.
String defaultDetailName(int slot)
{
    String name;
    // Slot 0 gives the name ending "default1.tga"; slot numbers in names start at 1.
    name.format("[HOME]Data\\Textures\\default%d.tga", slot + 1);
    return name;
}

// A layer size key the map file lacks while the layer's file is there:
// the file cannot be read without it. Says so; true when a file exists.
bool reportMissingSizeKey(const std::string& base, const char* key)
{
    struct stat info;
    std::string file = base + ".png";
    // The untiled name comes first, then tile 0's; for example, base "m_c" tries "m_c.png" and
    // then "m_c0.png".
    if (stat(file.c_str(), &info) != 0) file = base + "0.png";
    if (stat(file.c_str(), &info) != 0) return false;
    const std::string text = std::string("The map file has no ") + key + ", so " + file +
                             " cannot be read. A blank layer is used instead; the file is kept unless you paint on "
                             "the layer.";
    ShowMessageBox("Map", text.c_str(), MessageIcon::Warning);
    return true;
}

} // namespace

TextureLayers::TextureLayers(PropertyTable* keys)
{
    if (keys) registerKeys(*keys);
    reset();
}

TextureLayers::~TextureLayers() = default;

void TextureLayers::registerKeys(PropertyTable& table)
{
    table.add("colorMapSize", colorMapSize);
    table.add("lightMapSize", lightMapSize);
    table.add("detailMapSize", detailMapSize);
    // One Float4 entry, which matches kStoredDetailScales; loadForMap resets slots 4 to 7.
    table.registerEntry("detailScales", PropertyKind::Float4, detailScales);
    table.add("shadowDist", shadowDist);
    table.add("shadowFalloff", shadowFalloff);
    table.add("enableShadows", enableShadows);
    table.add("lightMapBlur", lightMapBlur);
    table.add("colorMode", colorMode);
    table.registerEntry("undergroundMaterial", PropertyKind::MaterialKind, &undergroundMaterial);
    char key[32];
    for (int slot = 0; slot < kDetailSlots; ++slot) {
        std::snprintf(key, sizeof key, "detailtexture%i", slot + 1);
        table.add(key, detailTextureNames[slot]);
    }
    for (int index = 0; index < kPaintMaterials; ++index) {
        std::snprintf(key, sizeof key, "paintMaterial%i", index + 1);
        table.registerEntry(key, PropertyKind::MaterialKind, &paintMaterials[index]);
    }
}

void TextureLayers::setGrid(int samples, int divisions)
{
    // Every layer gets the same grid, and validLayerSize reads the divisions back from the
    // lightmap.
    colourMap.setGrid(samples, divisions);
    detailMask1.setGrid(samples, divisions);
    detailMask2.setGrid(samples, divisions);
    lightmap.setGrid(samples, divisions);
}

void TextureLayers::releaseLayers()
{
    colourMap.release();
    detailMask1.release();
    detailMask2.release();
    lightmap.release();
}

// Detail texture pointers are only cleared, because the resource cache owns them. fogEnabled and
// smoothTextures are left as they are.
void TextureLayers::reset()
{
    colorMapSize = 0;
    detailMapSize = 0;
    lightMapSize = 0;
    passCount = 1;
    currentPass = 0;
    for (float& scale : detailScales)
        scale = kDefaultDetailScale;
    detailCount = 4;
    releaseLayers();
    colorMode = 1;
    for (int slot = 0; slot < kDetailSlots; ++slot) {
        detailTextures[slot] = nullptr;
        detailTextureNames[slot] = "";
        defaultTexture[slot] = false;
    }
    undergroundMaterial = Material(0.8f, 0.8f, 0.8f, 1.0f);
    terrainProgram.reset();
    shadowDist = 40.0f;
    shadowFalloff = 0.5f;
    enableShadows = true;
    eightDetails = false;
    lightMapBlur = 0.5f;
    for (Material& material : paintMaterials)
        material = Material();
    detailEnabled = true;
    colourEnabled = true;
    lightmapEnabled = true;
    colouredLightmap = false;
    m_basePath = "";
}

int TextureLayers::validLayerSize(int size, const char* key) const
{
    // Tiles must be at least 2 x 2 pixels, and no layer is larger than the
    // biggest texture the program makes.
    const int smallest = 2 << lightmap.divisions();
    if (size >= smallest && size <= TextureLayer::kMaxLayerSize) return size;
    char text[160];
    std::snprintf(text, sizeof text, "The map's %s of %d is not usable (%d to %d); %d is used instead.", key, size,
                  smallest, TextureLayer::kMaxLayerSize, kDefaultLayerSize);
    ShowMessageBox("Map", text, MessageIcon::Warning);
    // The default replaces the bad size without being checked against the grid itself.
    return kDefaultLayerSize;
}

NewLayerParameters LayerParameters(const NewMapParameters& params)
{
    NewLayerParameters layers;
    layers.colorMapSize = params.colorMapSize;
    layers.detailMapSize = params.detailMapSize;
    layers.lightMapSize = params.lightMapSize;
    layers.detailCount = params.detailCount;
    layers.colorLightmap = params.colorLightmap;
    return layers;
}

void TextureLayers::createForNewMap(const NewLayerParameters& params)
{
    // reset releases the old layers and program before the new ones are built.
    reset();
    detailEnabled = true;
    colourEnabled = true;
    lightmapEnabled = true;
    enableShadows = true;
    colouredLightmap = params.colorLightmap;
    colorMapSize = validLayerSize(params.colorMapSize, "colorMapSize");
    detailMapSize = validLayerSize(params.detailMapSize, "detailMapSize");
    lightMapSize = validLayerSize(params.lightMapSize, "lightMapSize");
    eightDetails = params.detailCount == 8;
    detailCount = eightDetails ? 8 : 4;

    // Defaults load before the program is composed, so compose sees the textures in their slots.
    loadDefaultDetailTextures();

    terrainProgram = MakeTerrainProgram();
    composeProgram();

    // Only the four stored slots get a scale and the default flag here; loadDefaultDetailTextures
    // has already flagged the slots it reached.
    for (int slot = 0; slot < 4; ++slot) {
        detailScales[slot] = kDefaultDetailScale;
        defaultTexture[slot] = true;
    }

    lightmap.lightMapBlur = lightMapBlur;
    lightmap.shadowDist = shadowDist;
    lightmap.shadowFalloff = shadowFalloff;
    lightmap.enableShadows = enableShadows;
    lightmap.ResetFlat(lightMapSize, colouredLightmap ? 3 : 1);
    // The bar stops at 75; the rest of the map's work is left to the caller.
    ProgressBar_Set(25.0f);

    colourMap.create(colorMapSize, 3);
    ProgressBar_Set(50.0f);

    // Detail texture 1 at full weight everywhere, the others at none.
    detailMask1.create(detailMapSize, 4);
    detailMask1.fill(255);
    if (eightDetails) {
        detailMask2.create(detailMapSize, 4);
        detailMask2.fill(0);
    }
    ProgressBar_Set(75.0f);
}

// Slots that already hold a texture are skipped. At the first default that fails to load, that
// slot is flagged default with no texture and the loop ends; for example, a missing default3
// leaves slots 3 onward as they were.
void TextureLayers::loadDefaultDetailTextures()
{
    for (int slot = 0; slot < detailCount; ++slot) {
        if (detailTextures[slot]) continue;
        String name = defaultDetailName(slot);
        GlTexture* texture = LoadMaterialTexture(name.c_str());
        defaultTexture[slot] = true;
        if (!texture) return; // the later defaults are missing as well
        detailTextures[slot] = texture;
        detailTextureNames[slot] = name;
    }
}

std::vector<std::string> TextureLayers::LayerFiles(const char* base, int divisions)
{
    const std::string path(base ? base : "");
    // For example, divisions 1 gives 4 tiles, so 16 names: colour, mask 1, mask 2 and lightmap,
    // each in tile order.
    const int tiles = 1 << (2 * divisions);
    std::vector<std::string> files;
    for (const char* suffix : {"_c", "_d", "_dd", "_l"})
        for (int index = 0; index < tiles; ++index)
            files.push_back(TextureLayer::TileFileName((path + suffix).c_str(), index, tiles));
    return files;
}

void TextureLayers::loadForMap(const char* base, PngReadAhead* pictures)
{
    const std::string path(base ? base : "");
    m_basePath = path.c_str();
    detailEnabled = true;
    colourEnabled = true;
    lightmapEnabled = true;
    eightDetails = false;
    colouredLightmap = false;
    if (!terrainProgram) terrainProgram = MakeTerrainProgram();

    // A missing detail size falls back quietly, while a missing colour or light size is reported
    // if its file exists.
    if (detailMapSize == 0) detailMapSize = kDefaultLayerSize;
    detailMapSize = validLayerSize(detailMapSize, "detailMapSize");
    if (colorMapSize != 0) colorMapSize = validLayerSize(colorMapSize, "colorMapSize");
    if (lightMapSize != 0) lightMapSize = validLayerSize(lightMapSize, "lightMapSize");
    for (int slot = 0; slot < kDetailSlots; ++slot) {
        // Only four scales are stored; a scale that is not positive would
        // divide by zero in the texture coordinates.
        if (slot >= kStoredDetailScales) {
            detailScales[slot] = kDefaultDetailScale;
        } else if (!(detailScales[slot] > 0.0f) || !std::isfinite(detailScales[slot])) {
            char text[128];
            std::snprintf(text, sizeof text, "The map's detail scale %d is not usable; %g is used instead.", slot + 1,
                          static_cast<double>(kDefaultDetailScale));
            ShowMessageBox("Map", text, MessageIcon::Warning);
            detailScales[slot] = kDefaultDetailScale;
        }
    }

    // A layer whose file exists but cannot be used gets a blank stand-in;
    // its file is kept (see TextureLayer::keepUnreadableFiles).
    const bool colourKeyMissing = colorMapSize == 0 && reportMissingSizeKey(path + "_c", "colorMapSize");
    if (colorMapSize == 0 || !colourMap.load((path + "_c").c_str(), colorMapSize, pictures)) {
        const bool unreadable = colourKeyMissing || colourMap.lastLoadFoundUnreadable();
        if (colorMapSize == 0) colorMapSize = kDefaultLayerSize;
        colourMap.create(colorMapSize, 3);
        if (unreadable) colourMap.keepUnreadableFiles((path + "_c").c_str());
    }
    ProgressBar_Set(25.0f);

    if (!detailMask1.load((path + "_d").c_str(), detailMapSize, pictures)) {
        const bool unreadable = detailMask1.lastLoadFoundUnreadable();
        detailMask1.create(detailMapSize, 4);
        detailMask1.fill(255);
        if (unreadable) detailMask1.keepUnreadableFiles((path + "_d").c_str());
    }
    // Eight-detail mode only when every tile of mask 2 loaded.
    eightDetails = detailMask2.load((path + "_dd").c_str(), detailMapSize, pictures);
    // Without its tiles the map is four-detail, but the second mask's file
    // is the user's painting all the same.
    if (!eightDetails && detailMask2.lastLoadFoundUnreadable()) detailMask2.keepUnreadableFiles((path + "_dd").c_str());
    ProgressBar_Set(50.0f);

    const bool lightKeyMissing = lightMapSize == 0 && reportMissingSizeKey(path + "_l", "lightMapSize");
    if (lightMapSize == 0 || !lightmap.load((path + "_l").c_str(), lightMapSize, pictures)) {
        const bool unreadable = lightKeyMissing || lightmap.lastLoadFoundUnreadable();
        if (lightMapSize == 0) lightMapSize = kDefaultLayerSize;
        // A blank lightmap is always one byte per pixel, so the line below sets coloured to false
        // for it.
        lightmap.ResetFlat(lightMapSize, 1);
        if (unreadable) lightmap.keepUnreadableFiles((path + "_l").c_str());
    }
    colouredLightmap = lightmap.bytesPerPixel() == 3;
    ProgressBar_Set(75.0f);

    lightmap.shadowDist = shadowDist;
    lightmap.shadowFalloff = shadowFalloff;
    lightmap.enableShadows = enableShadows;
    lightmap.lightMapBlur = lightMapBlur;

    for (int slot = 0; slot < kDetailSlots; ++slot) {
        const String& name = detailTextureNames[slot];
        detailTextures[slot] = name.empty() ? nullptr : LoadMaterialTexture(name.c_str());
        // A default texture the map file names is still no choice of the user.
        defaultTexture[slot] = !detailTextures[slot] || name == defaultDetailName(slot);
    }

    detailCount = eightDetails ? 8 : 4;
    composeProgram();
    // Runs after the loop, so it only fills slots whose named texture did not load, up to
    // detailCount.
    loadDefaultDetailTextures();
}

bool TextureLayers::saveForMap(const char* base, FileTransaction* transaction)
{
    std::vector<FileWrite> writes;
    bool written = planSaveForMap(base, transaction, writes);
    // The bar moves through the layers' share of a map save.
    written &= WriteFiles(writes, transaction, 0, [](double done) { ProgressBar_Set(75.0f * float(done)); });
    return written;
}

bool TextureLayers::planSaveForMap(const char* base, FileTransaction* transaction, std::vector<FileWrite>& writes)
{
    // The lightmap's current settings are copied back so that the map file stores them.
    shadowDist = lightmap.shadowDist;
    shadowFalloff = lightmap.shadowFalloff;
    enableShadows = lightmap.enableShadows;
    lightMapBlur = lightmap.lightMapBlur;

    const std::string path(base ? base : "");
    m_basePath = path.c_str();
    bool planned = true;
    lightmap.setFileName((path + "_l").c_str());
    // &= keeps planning the other layers after one fails.
    planned &= lightmap.planSave(transaction, writes);
    colourMap.setFileName((path + "_c").c_str());
    planned &= colourMap.planSave(transaction, writes);
    detailMask1.setFileName((path + "_d").c_str());
    planned &= detailMask1.planSave(transaction, writes);
    if (eightDetails && detailMask2.hasTiles()) {
        detailMask2.setFileName((path + "_dd").c_str());
        planned &= detailMask2.planSave(transaction, writes);
    }
    return planned;
}

std::string TextureLayers::finishSave()
{
    std::string notes;
    // Every layer is finished, detail mask 2 included, even when it was not part of the save.
    for (TextureLayer* layer : {static_cast<TextureLayer*>(&lightmap), &colourMap, &detailMask1, &detailMask2}) {
        if (!layer->saveNotes().empty()) notes += (notes.empty() ? "" : "\n") + layer->saveNotes();
        layer->finishSave();
    }
    return notes;
}

void TextureLayers::removeStaleFiles(const char* base) const
{
    if (eightDetails && detailMask2.hasTiles()) return;
    // A second mask that could not be read is still the user's painting.
    if (detailMask2.keepsUnreadableFiles()) return;
    // A map that was once saved in eight-detail mode under this name would
    // otherwise reload in eight-detail mode with the old second mask.
    const std::string stem = std::string(base ? base : "") + "_dd";
    std::remove((stem + ".png").c_str());
    // Tile names 0 to 15 are tried along with the untiled name; a remove that fails is ignored.
    for (int index = 0; index < 16; ++index)
        std::remove((stem + std::to_string(index) + ".png").c_str());
}

void TextureLayers::reloadForMap()
{
    // A map that was never saved has no files: reloading would blank every
    // layer and lose the painting.
    if (m_basePath.empty()) return;
    releaseLayers();
    for (GlTexture*& texture : detailTextures)
        texture = nullptr;
    // A copy is passed because loadForMap assigns m_basePath from its argument. No read-ahead is
    // given, so every picture is decoded again.
    String base = m_basePath;
    loadForMap(base.c_str());
}

void TextureLayers::setDetailTexture(int slot, GlTexture* texture, const char* name)
{
    if (slot < 0 || slot >= kDetailSlots) return;
    detailTextures[slot] = texture;
    // The name is kept only together with a texture, so an empty slot stores an empty name.
    detailTextureNames[slot] = texture && name ? name : "";
    defaultTexture[slot] = texture == nullptr;
}

void TextureLayers::composeProgram()
{
    if (terrainProgram) terrainProgram->compose(*this);
}

TerrainProgramChoices TextureLayers::programChoices() const
{
    TerrainProgramChoices choices;
    choices.detail = detailEnabled;
    choices.colour = colourEnabled;
    choices.lightmap = lightmapEnabled;
    choices.detailCount = eightDetails ? 8 : 4;
    choices.colourMode = colorMode;
    choices.colouredLightmap = colouredLightmap;
    choices.fog = fogEnabled;
    return choices;
}

void TextureLayers::setLayerSwitches(bool colour, bool detail, bool light)
{
    // Recomposes only when at least one switch changes.
    if (colour == colourEnabled && detail == detailEnabled && light == lightmapEnabled) return;
    colourEnabled = colour;
    detailEnabled = detail;
    lightmapEnabled = light;
    composeProgram();
}

void TextureLayers::setColourMode(int mode)
{
    if (mode == colorMode) return;
    colorMode = mode;
    // While colour is off the mode is only stored; turning colour on later through
    // setLayerSwitches recomposes with it.
    if (colourEnabled) composeProgram();
}

void TextureLayers::setFog(bool on)
{
    if (on == fogEnabled) return;
    fogEnabled = on;
    composeProgram();
}

void TextureLayers::beginPass(int pass)
{
    currentPass = pass;
    if (terrainProgram) terrainProgram->beginPass(*this, pass);
}

void TextureLayers::bindPatch(int index)
{
    if (terrainProgram) terrainProgram->bindPatch(*this, index);
}

void TextureLayers::endPass()
{
    if (terrainProgram) terrainProgram->endPass(*this);
    // Reset even without a program, so currentPass is 0 after every endPass.
    currentPass = 0;
}

bool TextureLayers::renderComposite(uint8_t* pixels, int size, bool colour, bool detail, bool light)
{
    // Fails without a program, a buffer or a positive size, before the program is reached.
    if (!terrainProgram || !pixels || size <= 0) return false;
    return terrainProgram->renderComposite(*this, pixels, size, colour, detail, light);
}
