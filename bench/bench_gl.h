// The GL benchmarks' shared pieces: one hidden 1280 x 800 window with the
// editor's texture uploader and terrain programs in the services record
// (Mesa's software GL under Xvfb), and the Fuji heightmap resampled to a
// map of any side, each made once per process.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "render/gl/gl_caps.h"
#include "render/gl/gl_context.h"
#include "render/terrain/gl_terrain_program.h"
#include "render/terrain/gl_texture_uploader.h"
#include "shared/services.h"
#include "terrain/heightfield.h"
#include "terrain/new_map_parameters.h"
#include "texturing/texture_layers.h"

namespace bench_gl {

// Holds everything the GL benchmarks share for the process; inUse keeps the services scope alive,
// and ready becomes true only after every setup step below has succeeded.
struct Rig {
    GlWindow window;
    GlTextureUploader uploader;
    GlTerrainProgramFactory programs;
    Services services;
    std::unique_ptr<ServicesScope> inUse;
    bool ready = false;
};

inline Rig& SharedRig()
{
    static Rig rig;
    static bool tried = false;
    // Setup is attempted once: later calls return the same rig, even after a failure, so callers
    // must check ready.
    if (tried) return rig;
    tried = true;
    if (!std::getenv("DISPLAY") || SDL_Init(SDL_INIT_VIDEO) != 0) return rig;
    if (!CreateContext("terrain frame", 0, 0, 1280, 800, SDL_WINDOW_HIDDEN, rig.window)) return rig;
    LoadExtensions(rig.window.samples);
    SetSwapInterval(0);
    // The active record is copied first, then its uploader and programs are pointed at the rig's
    // own members; the scope is made only after both pointers are set.
    rig.services = ActiveServices();
    rig.services.textureUploader = &rig.uploader;
    rig.services.terrainPrograms = &rig.programs;
    rig.inUse = std::make_unique<ServicesScope>(rig.services);
    rig.ready = true;
    return rig;
}

// The 513 Fuji grid in metres, bilinearly resampled to n samples per side;
// heights scaled so the mountain keeps its shape at one unit per sample.
inline std::vector<float> FujiHeights(int n)
{
    constexpr int kSource = 513;
    std::vector<float> source(static_cast<size_t>(kSource) * kSource);
    FILE* file = std::fopen(GLEBORA_SHARED_DATA "/fuji_513_f32.raw", "rb");
    // A missing or short data file gives an empty vector, which SharedFuji turns into nullptr.
    if (!file) return {};
    const size_t read = std::fread(source.data(), sizeof(float), source.size(), file);
    std::fclose(file);
    if (read != source.size()) return {};
    // The same 65 * (n - 1) / 512 that SharedFuji puts in heightScale, divided by 3737.3; for n =
    // 1025 that is 130 / 3737.3, about 0.0348 per metre.
    const float scale = 65.0f * static_cast<float>(n - 1) / 512.0f / 3737.3f;
    std::vector<float> heights(static_cast<size_t>(n) * n);
    auto at = [&](int x, int z) { return source[static_cast<size_t>(z) * kSource + x]; };
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // Maps sample x in [0, n - 1] onto source [0, 512]; for n = 1025 and x = 3, sx = 1.5,
            // so x0 = 1 and fx = 0.5.
            const float sx = static_cast<float>(x) * (kSource - 1) / static_cast<float>(n - 1);
            const float sz = static_cast<float>(z) * (kSource - 1) / static_cast<float>(n - 1);
            // Clamping to 511 keeps x0 + 1 inside the grid; at the last sample sx = 512, x0 = 511
            // and fx = 1, so the edge column is taken whole.
            const int x0 = std::min(static_cast<int>(sx), kSource - 2);
            const int z0 = std::min(static_cast<int>(sz), kSource - 2);
            const float fx = sx - static_cast<float>(x0);
            const float fz = sz - static_cast<float>(z0);
            const float top = at(x0, z0) * (1 - fx) + at(x0 + 1, z0) * fx;
            const float bottom = at(x0, z0 + 1) * (1 - fx) + at(x0 + 1, z0 + 1) * fx;
            heights[static_cast<size_t>(z) * n + x] = ((top * (1 - fz) + bottom * fz) - 13.7f) * scale;
        }
    return heights;
}

struct FujiMap {
    Heightfield field;
    TextureLayers layers;
};

inline FujiMap* SharedFuji(int n)
{
    static std::map<int, std::unique_ptr<FujiMap>> maps;
    // operator[] leaves an empty slot on first use; if the heights cannot be read it stays empty,
    // so a later call tries again.
    auto& slot = maps[n];
    if (slot) return slot.get();
    std::vector<float> heights = FujiHeights(n);
    if (heights.empty()) return nullptr;
    slot = std::make_unique<FujiMap>();
    NewMapParameters params;
    params.size = n;
    params.divisions = 2;
    params.colorMapSize = params.detailMapSize = params.lightMapSize = 1024;
    if (!slot->field.Create(params)) return nullptr;
    slot->field.heightScale = 65.0f * static_cast<float>(n - 1) / 512.0f;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            slot->field.setHeight(x, z, heights[static_cast<size_t>(z) * n + x]);
    // The region and then the errors are refreshed once over the whole grid, after every height is
    // set.
    slot->field.UpdateRegion(0, 0, n - 1, n - 1);
    slot->field.UpdateErrors(0, 0, n - 1, n - 1);
    // The grid is set before createForNewMap; the lightmap keeps a pointer to field, which lives
    // as long as this map entry.
    slot->layers.setGrid(n, params.divisions);
    slot->layers.createForNewMap(LayerParameters(params));
    slot->layers.lightmap.setHeightfield(&slot->field);
    return slot.get();
}

} // namespace bench_gl
