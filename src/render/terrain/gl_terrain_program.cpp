/*
 * Drives the terrain's texturing. When a fragment program loads, one pass mixes colour map,
 * lightmap, detail masks and detail textures over several units; otherwise the colour map is
 * drawn, followed by a blended lightmap pass when there is a lightmap. compose builds the program
 * text from the layers' choices and sets the pass count. In each pass, beginPass sets up
 * object-linear coordinates, bindPatch binds a patch's tiles and maps the patch onto [0, 1] on
 * unit 0, and endPass resets the units. renderComposite bakes the layers into a pixel array off
 * screen using the same calls; two file-wide flags keep each notice to one showing.
 */
#include "render/terrain/gl_terrain_program.h"

#include <algorithm>

#include "render/gl/gl_caps.h"
#include "render/gl/gl_entry_points.h"
#include "render/gl/gl_texture.h"
#include "render/gl/render_target.h"
#include "shared/status_text.h"
#include "texturing/texture_layers.h"

namespace {

// Set once a notice is shown, so repeated compose calls do not repeat it until
// ResetTerrainProgramNotices.
bool g_fallbackNoticeShown = false;
bool g_detailNoticeShown = false;

// With fewer texture units than this, a choice of eight details is cut to four.
constexpr int kUnitsForEightDetails = 12;

// glGetError returns one queued error per call, so it is read until the queue is empty.
void ClearGlErrors()
{
    while (glGetError() != GL_NO_ERROR) {
    }
}

void SelectUnit(int unit)
{
    glext::glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + unit));
}

bool HasFixedUnit(int unit)
{
    return unit < Caps().maxFixedTextureUnits;
}
bool HasCoordSet(int unit)
{
    return unit < Caps().maxTextureCoords;
}
bool HasImageUnit(int unit)
{
    // A unit can hold an image if it is below the larger of the image-unit and coordinate-set
    // counts; its fixed-function enable is checked apart with HasFixedUnit.
    return unit < std::max(Caps().maxTextureUnits, Caps().maxTextureCoords);
}

// Detail units come after colour map (0), lightmap (1) and first mask (2), and after the second
// mask (3) in the eight-detail layout: slot 2 of 8 is unit 6, and slot 2 of 4 is unit 5.
int DetailUnit(int details, int slot)
{
    return (details == 8 ? 4 : 3) + slot;
}

// Object-linear generation takes s and t as dot products of the vertex position with the planes,
// so (1,0,0,0) and (0,0,1,0) give s = x and t = z.
void ObjectPlanes(const float s[4], const float t[4])
{
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
}

void BindLayerTile(const TextureLayer& layer, int index, bool filter, bool smooth)
{
    // A layer without tiles or an index out of range leaves the unit's current binding in place.
    if (!layer.hasTiles() || index < 0 || index >= layer.tileCount()) return;
    glBindTexture(GL_TEXTURE_2D, layer.texture(index));
    if (filter) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
}

int ReadProgramValue(GLenum name)
{
    GLint value = 0;
    // Without the entry point every value reads 0.
    if (glext::glGetProgramivARB) glext::glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, name, &value);
    return value;
}

} // namespace

// Reports the native use of the fragment program currently bound; compose binds its program before
// asking.
ProgramUsage NativeFragmentUsage()
{
    ProgramUsage usage;
    usage.instructions = ReadProgramValue(GL_PROGRAM_NATIVE_INSTRUCTIONS_ARB);
    usage.aluInstructions = ReadProgramValue(GL_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB);
    usage.texInstructions = ReadProgramValue(GL_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB);
    usage.texIndirections = ReadProgramValue(GL_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB);
    usage.temporaries = ReadProgramValue(GL_PROGRAM_NATIVE_TEMPORARIES_ARB);
    usage.parameters = ReadProgramValue(GL_PROGRAM_NATIVE_PARAMETERS_ARB);
    usage.attributes = ReadProgramValue(GL_PROGRAM_NATIVE_ATTRIBS_ARB);
    return usage;
}

ProgramUsage NativeFragmentLimits()
{
    ProgramUsage limits;
    limits.instructions = ReadProgramValue(GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB);
    limits.aluInstructions = ReadProgramValue(GL_MAX_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB);
    limits.texInstructions = ReadProgramValue(GL_MAX_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB);
    limits.texIndirections = ReadProgramValue(GL_MAX_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB);
    limits.temporaries = ReadProgramValue(GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB);
    limits.parameters = ReadProgramValue(GL_MAX_PROGRAM_NATIVE_PARAMETERS_ARB);
    limits.attributes = ReadProgramValue(GL_MAX_PROGRAM_NATIVE_ATTRIBS_ARB);
    return limits;
}

// True only when each counted resource is within its native limit; a program over any one of them
// is treated as not loaded.
bool FitsLimits(const ProgramUsage& used, const ProgramUsage& limits)
{
    return used.instructions <= limits.instructions && used.aluInstructions <= limits.aluInstructions &&
           used.texInstructions <= limits.texInstructions && used.texIndirections <= limits.texIndirections &&
           used.temporaries <= limits.temporaries && used.parameters <= limits.parameters &&
           used.attributes <= limits.attributes;
}

void GlTerrainProgram::compose(TextureLayers& layers)
{
    TerrainProgramChoices choices = layers.programChoices();
    // Eight details drop to four, and setDetailUnits then uses units 3 to 6.
    if (choices.detailCount == 8 && Caps().maxTextureUnits < kUnitsForEightDetails) {
        choices.detailCount = 4;
        if (!g_detailNoticeShown) {
            g_detailNoticeShown = true;
            SystemSetStatusText("Hardware may not support 8 detail textures: the first four are drawn");
        }
    }
    m_details = choices.detailCount;
    m_text = ComposeTerrainProgramText(choices);
    // Cleared before any attempt, so a skipped or failed load leaves the fallback passes in force.
    m_loaded = false;
    if (Caps().programs) {
        // Some drivers report no indirection count: the text's own is checked.
        if (TerrainProgramUnits(choices) <= Caps().maxTextureUnits &&
            CountTextureIndirections(m_text) <= NativeFragmentLimits().texIndirections) {
            // A stale error from earlier drawing would read as a failed load.
            ClearGlErrors();
            // A fresh name for every text: Mesa crashes drawing with a name
            // reloaded from a text with the fog option to one without.
            m_program.Release();
            if (m_program.LoadFragment(m_text.c_str())) {
                glext::glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, m_program.name());
                // A program that loads but goes over a native limit is also treated as not loaded.
                m_loaded = FitsLimits(NativeFragmentUsage(), NativeFragmentLimits());
                glext::glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
            }
            ClearGlErrors();
        }
        if (!m_loaded && !g_fallbackNoticeShown) {
            g_fallbackNoticeShown = true;
            SystemSetStatusText("The terrain shader does not run on this video driver: colour map and lightmap "
                                "are drawn in two passes");
        }
    }
    // One pass with the program; without it, two passes only when a lightmap is enabled and has
    // tiles, otherwise one.
    layers.passCount = m_loaded ? 1 : (layers.lightmapEnabled && layers.lightmap.hasTiles() ? 2 : 1);
}

void GlTerrainProgram::setDetailUnits(const TextureLayers& layers, bool enable)
{
    // Slots are walked in order and the loop stops at the first unit that cannot hold an image, so
    // later slots stay unset.
    for (int slot = 0; slot < m_details; ++slot) {
        const int unit = DetailUnit(m_details, slot);
        if (!HasImageUnit(unit)) break;
        SelectUnit(unit);
        // Units past the fixed-function count can still hold images for the program but have no
        // GL_TEXTURE_2D enable.
        if (HasFixedUnit(unit)) {
            if (enable)
                glEnable(GL_TEXTURE_2D);
            else
                glDisable(GL_TEXTURE_2D);
        }
        if (!enable) continue;
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        const GlTexture* texture = layers.detailTextures[slot];
        glBindTexture(GL_TEXTURE_2D, texture ? texture->textureName : 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        // A non-positive scale is read as 1; the program gets 1/scale in local parameter number
        // slot, so scale 4 gives 0.25 for x and y.
        const float scale = layers.detailScales[slot] > 0.0f ? layers.detailScales[slot] : 1.0f;
        glext::glProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, static_cast<GLuint>(slot), 1.0f / scale,
                                            1.0f / scale, 1.0f, 1.0f);
    }
    SelectUnit(0);
}

void GlTerrainProgram::beginPass(TextureLayers& layers, int)
{
    if (m_loaded) m_program.Bind();
    SelectUnit(0);
    glEnable(GL_TEXTURE_2D);
    // s = x and t = z, so coordinates follow the heightfield's columns and rows until bindPatch
    // rescales unit 0 for each patch.
    const float s0[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const float t0[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    ObjectPlanes(s0, t0);
    if (HasCoordSet(1)) {
        // Unit 1's coordinates are the heightfield position in cells; the
        // program scales them for each detail texture.
        SelectUnit(1);
        ObjectPlanes(s0, t0);
    }
    SelectUnit(0);
    // The fallback passes use unit 0 alone; detail units are set only when the program runs.
    if (!m_loaded) return;
    setDetailUnits(layers, true);
}

void GlTerrainProgram::bindPatchTiles(const TextureLayers& layers, int index, bool filter)
{
    const bool smooth = layers.smoothTextures;
    SelectUnit(0);
    BindLayerTile(layers.colourMap, index, filter, smooth);
    // The colour map always goes to unit 0; each further layer is bound only where the hardware
    // has that unit.
    if (HasImageUnit(1)) {
        SelectUnit(1);
        BindLayerTile(layers.lightmap, index, filter, smooth);
    }
    if (HasImageUnit(2)) {
        SelectUnit(2);
        BindLayerTile(layers.detailMask1, index, filter, smooth);
    }
    // Unit 3 holds the second mask only in the eight-detail layout, and it is enabled here for
    // that case.
    if (m_details == 8 && layers.detailMask2.hasTiles() && HasImageUnit(3)) {
        SelectUnit(3);
        if (HasFixedUnit(3)) glEnable(GL_TEXTURE_2D);
        BindLayerTile(layers.detailMask2, index, filter, smooth);
    }
    SelectUnit(0);
}

void GlTerrainProgram::bindPatch(TextureLayers& layers, int index)
{
    const Lightmap& light = layers.lightmap;
    // With the program, or without lightmap tiles, every layer is bound at once; otherwise pass 0
    // binds the colour map and pass 1 the lightmap.
    if (m_loaded || !light.hasTiles()) {
        bindPatchTiles(layers, index, true);
    } else if (layers.currentPass == 0) {
        BindLayerTile(layers.colourMap, index, true, layers.smoothTextures);
    } else {
        BindLayerTile(light, index, true, layers.smoothTextures);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glEnable(GL_BLEND);
        // A grey lightmap is an alpha texture; a coloured one multiplies
        // each channel by its own colour.
        glBlendFunc(GL_ZERO, light.bytesPerPixel() == 3 ? GL_SRC_COLOR : GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // Remembered so endPass turns blending off and restores the scene's blend function.
        m_blending = true;
    }
    // Unit 0 maps the patch onto [0, 1].
    const int perSide = std::max(1, layers.lightmap.tilesPerSide());
    const int column = index % perSide;
    const int row = index / perSide;
    const int samples = layers.lightmap.gridSamples();
    // Example: 257 samples and 4 tiles per side give 64 cells per patch; patch 6 is column 2, row
    // 1, so s = x/64 - 2 and t = z/64 - 1, which maps x 128 to 192 onto [0, 1].
    const float patchCells = static_cast<float>(std::max(1, (samples - 1) / perSide));
    const float s[4] = {1.0f / patchCells, 0.0f, 0.0f, -static_cast<float>(column)};
    const float t[4] = {0.0f, 0.0f, 1.0f / patchCells, -static_cast<float>(row)};
    glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
    // Clamping keeps patch edges from sampling the opposite side of the tile.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void GlTerrainProgram::endPass(TextureLayers&)
{
    if (m_loaded) m_program.Unbind();
    // Units 1 and up are reset to the larger count whether or not this pass used them, so the next
    // drawing starts from unit 0 alone.
    const int units = std::max(Caps().maxTextureUnits, Caps().maxTextureCoords);
    for (int unit = 1; unit < units; ++unit) {
        SelectUnit(unit);
        if (HasFixedUnit(unit)) glDisable(GL_TEXTURE_2D);
        if (HasCoordSet(unit)) {
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    SelectUnit(0);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    if (m_blending) {
        m_blending = false;
        glDisable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

bool GlTerrainProgram::renderComposite(TextureLayers& layers, uint8_t* pixels, int size, bool colour, bool detail,
                                       bool lightmap)
{
    // pixels must hold size × size × 3 bytes, since the read below packs RGB rows with no padding.
    if (!Caps().pbuffers || !pixels || size <= 0) return false;
    RenderTarget target;
    // The bake draws into its own off-screen target, which stays current until Restore below.
    if (!target.Create(size, size, false) || !target.MakeCurrent()) return false;

    // The layer switches are changed for the bake and put back at the end, with the program
    // recomposed each time.
    const bool oldColour = layers.colourEnabled;
    const bool oldDetail = layers.detailEnabled;
    const bool oldLight = layers.lightmapEnabled;
    const bool oldFog = layers.fogEnabled;
    layers.colourEnabled = colour;
    layers.detailEnabled = detail;
    layers.lightmapEnabled = lightmap;
    // The program's fog option would tint the bake by the camera's distance.
    layers.fogEnabled = false;
    layers.composeProgram();

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glViewport(0, 0, size, size);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, size, 0.0, size, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    if (m_loaded) m_program.Bind();
    // At least two samples, so the cell span below is never zero or negative.
    const int samples = std::max(2, layers.lightmap.gridSamples());
    if (HasCoordSet(1)) {
        // texcoord1 is the heightfield position under each output pixel.
        const float cellsPerPixel = static_cast<float>(samples - 1) / static_cast<float>(size);
        const float s1[4] = {cellsPerPixel, 0.0f, 0.0f, 0.0f};
        const float t1[4] = {0.0f, cellsPerPixel, 0.0f, 0.0f};
        SelectUnit(1);
        ObjectPlanes(s1, t1);
    }
    if (m_loaded) setDetailUnits(layers, true);
    SelectUnit(0);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    // Tiles form a perSide grid of squares with side size/perSide: with size 512 and 4 per side,
    // tile 5 covers x 128 to 256 and y 128 to 256.
    const int perSide = std::max(1, layers.colourMap.tilesPerSide());
    const float side = static_cast<float>(size) / static_cast<float>(perSide);
    for (int index = 0; index < perSide * perSide; ++index) {
        bindPatchTiles(layers, index, false);
        // Without the program one layer shows: the colour map when colour is asked for, else the
        // lightmap.
        if (!m_loaded) BindLayerTile(colour ? layers.colourMap : layers.lightmap, index, false, true);
        const float left = side * static_cast<float>(index % perSide);
        const float bottom = side * static_cast<float>(index / perSide);
        glBegin(GL_QUADS);
        glTexCoord2f(1.0f, 1.0f);
        glVertex2f(left + side, bottom + side);
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(left, bottom + side);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(left, bottom);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(left + side, bottom);
        glEnd();
    }
    // Units and coordinate generation are reset before the read-back.
    endPass(layers);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Rows come back bottom-up, with row 0 the bottom of the bake.
    glReadPixels(0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, pixels);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    // The previous context is restored and the target destroyed before the switches are put back,
    // so the recompose below happens after leaving the bake target.
    target.Restore();
    target.Destroy();

    layers.colourEnabled = oldColour;
    layers.detailEnabled = oldDetail;
    layers.lightmapEnabled = oldLight;
    layers.fogEnabled = oldFog;
    layers.composeProgram();
    // Errors left by the bake are dropped so they do not read as a failed load later.
    ClearGlErrors();
    return true;
}

std::unique_ptr<TerrainProgram> GlTerrainProgramFactory::makeTerrainProgram()
{
    return std::make_unique<GlTerrainProgram>();
}

// Lets each notice show again at the next compose that needs it.
void ResetTerrainProgramNotices()
{
    g_fallbackNoticeShown = false;
    g_detailNoticeShown = false;
}
