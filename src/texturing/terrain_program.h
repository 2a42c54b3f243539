// TerrainProgram: the seam to the terrain shading program and its passes.
//
// The program that combines the layers when the terrain is drawn is display
// code; the texture layers own one and ask it to recompose whenever the set
// of layers changes. The display layer provides a factory in the services
// record (shared/services.h); without one (batch runs, tests) the layers
// have no program and draw nothing.
//
// Drawing the terrain runs layers.passCount passes; each pass is
// beginPass, then for every patch bindPatch and the patch's geometry, then
// endPass.
#pragma once

#include <cstdint>
#include <memory>

class TextureLayers;

class TerrainProgram {
public:
    virtual ~TerrainProgram() = default;
    // Builds the program for the layers' current state (detail count, which
    // layers are enabled, colour mode, fog) and sets layers.passCount.
    virtual void compose(TextureLayers& layers) = 0;
    // Texture units and coordinate generation for one drawing pass.
    virtual void beginPass(TextureLayers& layers, int pass) = 0;
    // The tiles of patch index (row-major) and its coordinate planes.
    virtual void bindPatch(TextureLayers& layers, int index) = 0;
    // Releases the units the pass used.
    virtual void endPass(TextureLayers& layers) = 0;
    // Draws the whole terrain texture from straight above into pixels
    // (size x size RGB bytes, row r = map row r) with the three layer
    // switches given; false, leaving pixels as they were, when no off-screen
    // target can be made.
    virtual bool renderComposite(TextureLayers& layers, uint8_t* pixels, int size, bool colour, bool detail,
                                 bool lightmap) = 0;
};

class TerrainProgramFactory {
public:
    virtual ~TerrainProgramFactory() = default;
    virtual std::unique_ptr<TerrainProgram> makeTerrainProgram() = 0;
};

// A new program from the factory of the services in use, or nullptr when
// there is none.
std::unique_ptr<TerrainProgram> MakeTerrainProgram();
