// The text of the terrain's fragment program, assembled from fixed pieces.
//
// The fragment colour is vertex colour x lightmap x (colour map combined
// with the mask-weighted sum of the detail textures). Texture units: 0 the
// colour map tile, 1 the lightmap tile, 2 detail mask 1, 3 detail mask 2
// (eight details), then the detail textures (3..6 with four details, 4..11
// with eight), read at texcoord1 x program.local[slot].
//
// Two choices keep the program loadable everywhere and the picture honest:
//   - every detail coordinate MUL comes before the first detail TEX, so the
//     program needs two texture indirections whatever the detail count
//     (interleaving them would open a new indirection per detail, beyond
//     the four every driver guarantees);
//   - with detail off, the detail term takes the colour mode's neutral
//     value (0 to add, 0.5 to add minus half, 1 to multiply), so the colour
//     map shows as it is instead of being lightened or saturated.
#pragma once

#include <string>

struct TerrainProgramChoices {
    bool detail = true;
    bool colour = true;
    bool lightmap = true;
    int detailCount = 4; // 4 or 8
    int colourMode = 1;  // 0 add, 1 add minus half, 2 multiply
    bool colouredLightmap = false;
    bool fog = false;
};

// The whole program text, "!!ARBfp1.0" to "END", for these choices.
std::string ComposeTerrainProgramText(const TerrainProgramChoices& choices);

// How many texture image units the program reads (highest unit + 1).
int TerrainProgramUnits(const TerrainProgramChoices& choices);

// Texture indirections of an ARB fragment program text: a new one begins
// at every texture read whose coordinate is a temporary written since the
// current one began. Drivers must run at least four.
int CountTextureIndirections(const std::string& text);
