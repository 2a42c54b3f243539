// GlTerrainProgram: the terrain's fragment program and texturing passes
// in OpenGL.
//
// One pass with the fragment program when it loads and fits the driver's
// native limits; otherwise two fixed-function passes (colour map, then the
// lightmap multiplied in by blending), with one status-bar notice per run.
// Eight detail textures need 12 texture image units; with fewer the map
// is drawn with its first four (the new-map dialog's note says why).
//
// Texture state is touched only on units the driver has: enables and
// coordinate generation on the fixed-function units, bindings on the image
// units.
#pragma once

#include <string>

#include "render/gl/arb_program.h"
#include "texturing/terrain_program.h"

// What a loaded program uses against what the driver runs natively.
struct ProgramUsage {
    int instructions = 0;
    int aluInstructions = 0;
    int texInstructions = 0;
    int texIndirections = 0;
    int temporaries = 0;
    int parameters = 0;
    int attributes = 0;
};
// The native counts of the program bound to the fragment target, and the
// driver's native maxima.
ProgramUsage NativeFragmentUsage();
ProgramUsage NativeFragmentLimits();
bool FitsLimits(const ProgramUsage& used, const ProgramUsage& limits);

class GlTerrainProgram final : public TerrainProgram {
public:
    void compose(TextureLayers& layers) override;
    void beginPass(TextureLayers& layers, int pass) override;
    void bindPatch(TextureLayers& layers, int index) override;
    void endPass(TextureLayers& layers) override;
    bool renderComposite(TextureLayers& layers, uint8_t* pixels, int size, bool colour, bool detail,
                         bool lightmap) override;

    // Whether the last compose gave a usable program (else two passes).
    bool programLoaded() const { return m_loaded; }
    // The detail textures the program reads (4 or 8).
    int activeDetails() const { return m_details; }
    const std::string& text() const { return m_text; }

private:
    void setDetailUnits(const TextureLayers& layers, bool enable);
    void bindPatchTiles(const TextureLayers& layers, int index, bool filter);

    ArbProgram m_program;
    std::string m_text;
    bool m_loaded = false;
    int m_details = 4;
    bool m_blending = false; // the fallback's lightmap pass turned blending on
};

// Makes the GL program for every new map's layers; its owner puts it in
// the services record (shared/services.h) once a context exists and takes
// it out before the context goes.
class GlTerrainProgramFactory final : public TerrainProgramFactory {
public:
    std::unique_ptr<TerrainProgram> makeTerrainProgram() override;
};
// The one-per-run notices are shown again (tests).
void ResetTerrainProgramNotices();
